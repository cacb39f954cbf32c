zorvi_core(roster.cpp)
zorvi_core(contact_list_layout.cpp)
zorvi_windows(contact_list_view.cpp)
