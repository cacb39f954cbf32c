set(foundation_test_sources text_test.cpp encodings_test.cpp base64_test.cpp clock_test.cpp files_test.cpp
    texts_test.cpp)
zorvi_unit_test(NAME foundation_tests SOURCES ${foundation_test_sources})
# The same cases under Wine, against the Windows build of the core and the
# win32 platform backend, plus the clipboard, which only Windows has.
zorvi_win32_test(NAME win32_foundation_tests SOURCES ${foundation_test_sources} clipboard_test.cpp)
if(ZORVI_WIN32)
  target_link_libraries(win32_foundation_tests PRIVATE zorvi_windows)
  # Wine takes the local time zone from TZ: the date cases expect UTC.
  set_property(TEST win32.win32_foundation_tests APPEND PROPERTY ENVIRONMENT "TZ=UTC")
endif()
