zorvi_unit_test(NAME chatwin_tests SOURCES history_layout_test.cpp conversation_layout_test.cpp history_list_test.cpp)
# The same cases against the Windows build of the core: local dates through
# the system's time zone functions, history files through the Windows file API.
zorvi_win32_test(NAME win32_chatwin_tests SOURCES history_layout_test.cpp conversation_layout_test.cpp
  history_list_test.cpp)
