zorvi_unit_test(NAME protocol_tests SOURCES
  line_test.cpp pending_test.cpp commands_test.cpp dispatcher_test.cpp)
# The same cases under Wine, against the Windows build of the core.
zorvi_win32_test(NAME win32_protocol_tests SOURCES line_test.cpp pending_test.cpp commands_test.cpp dispatcher_test.cpp)
