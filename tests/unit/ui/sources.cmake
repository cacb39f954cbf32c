zorvi_unit_test(NAME ui_tests SOURCES picture_test.cpp geometry_test.cpp menu_records_test.cpp)
# Under Wine: the same core cases, the wide-text binding on real controls, and
# the theme, controls and menus with the program's own resources linked in.
zorvi_win32_test(NAME win32_ui_tests SOURCES picture_test.cpp geometry_test.cpp menu_records_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/win32/ui/wide_binding_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/win32/ui/theme_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/win32/ui/controls_test.cpp
  ${CMAKE_SOURCE_DIR}/resources/generated/art.rc
  ${CMAKE_SOURCE_DIR}/src/app/zorvi.rc)
if(ZORVI_WIN32)
  target_link_libraries(win32_ui_tests PRIVATE zorvi_windows)
  # Windows need a display driver: a prefix of their own with Wine's null driver.
  set(ui_prefix ${CMAKE_BINARY_DIR}/wineprefix-ui)
  add_test(NAME win32.ui_headless_prefix
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win32/ui/headless_prefix.sh ${ui_prefix} ${CMAKE_BINARY_DIR}/wineprefix)
  set_tests_properties(win32.ui_headless_prefix PROPERTIES LABELS win32 TIMEOUT 120 FIXTURES_SETUP ui_prefix)
  set_property(TEST win32.win32_ui_tests APPEND PROPERTY ENVIRONMENT "WINEPREFIX=${ui_prefix}")
  set_tests_properties(win32.win32_ui_tests PROPERTIES FIXTURES_REQUIRED ui_prefix)
endif()
