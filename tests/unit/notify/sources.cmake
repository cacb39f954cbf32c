zorvi_unit_test(NAME notify_tests SOURCES toast_slots_test.cpp smileys_test.cpp)
# The same rules in the Windows build of the core, under Wine.
zorvi_win32_test(NAME win32_notify_tests SOURCES toast_slots_test.cpp smileys_test.cpp)
# The smiley picker as a real window, in the prefix with Wine's null display
# driver that the window tests of the toolkit make (win32.ui_headless_prefix).
zorvi_win32_test(NAME win32_notify_window_tests SOURCES
  ${CMAKE_SOURCE_DIR}/tests/win32/notify/smiley_picker_test.cpp)
if(ZORVI_WIN32)
  target_link_libraries(win32_notify_window_tests PRIVATE zorvi_windows)
  set_property(TEST win32.win32_notify_window_tests APPEND PROPERTY ENVIRONMENT
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-ui")
  set_tests_properties(win32.win32_notify_window_tests PROPERTIES FIXTURES_REQUIRED ui_prefix)
endif()
