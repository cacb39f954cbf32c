zorvi_win32_test(NAME win32_foundation_tests SOURCES ${CMAKE_SOURCE_DIR}/tests/unit/foundation/texts_test.cpp)
