zorvi_unit_test(NAME protocol_tests SOURCES
  line_test.cpp pending_test.cpp commands_test.cpp dispatcher_test.cpp)
# The pure line and table cases again under Wine, against the Windows build.
zorvi_win32_test(NAME win32_protocol_line_tests SOURCES line_test.cpp pending_test.cpp)
