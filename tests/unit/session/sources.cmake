zorvi_unit_test(NAME session_tests SOURCES session_test.cpp)
