zorvi_core(roster.cpp)
zorvi_core(contact_list_layout.cpp)
