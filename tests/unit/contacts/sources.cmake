zorvi_unit_test(NAME contacts_tests SOURCES roster_test.cpp)
