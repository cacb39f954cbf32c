zorvi_unit_test(NAME foundation_tests SOURCES texts_test.cpp)
# The same cases under Wine, against the Windows build of the core.
zorvi_win32_test(NAME win32_foundation_tests SOURCES texts_test.cpp)
