# Sign-in: the sign-in window and the connection settings dialog.
zorvi_core(signin_rules.cpp connection_rules.cpp)
zorvi_windows(signin_window.cpp connection_dialog.cpp)
zorvi_resources(connection_dialog.rc)
