zorvi_unit_test(NAME foundation_tests SOURCES texts_test.cpp)
