zorvi_unit_test(NAME app_tests SOURCES settings_test.cpp shell_rules_test.cpp link_actions_test.cpp)
# The same cases under Wine: the profile API, DPAPI and the registry.
if(ZORVI_WIN32)
  file(GLOB app_doubles CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/doubles/*.cpp)
  zorvi_win32_test(NAME win32_app_tests SOURCES settings_test.cpp shell_rules_test.cpp link_actions_test.cpp
    ${app_doubles})
  # It writes the registry's language value, as the start-up tests do.
  set_tests_properties(win32.win32_app_tests PROPERTIES RESOURCE_LOCK zorvi_exe)
endif()
