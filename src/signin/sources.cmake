# Sign-in: the sign-in window and the connection settings dialog.
zorvi_core(signin_rules.cpp connection_rules.cpp)
