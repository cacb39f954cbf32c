zorvi_unit_test(NAME session_tests SOURCES session_test.cpp)
# The same cases under Wine, against the Windows build of the core (Winsock
# and WSAAsyncSelect underneath).
zorvi_win32_test(NAME win32_session_tests SOURCES session_test.cpp)
