zorvi_unit_test(NAME app_tests SOURCES settings_test.cpp shell_rules_test.cpp)
# The same cases under Wine: the profile API, DPAPI and the registry.
zorvi_win32_test(NAME win32_app_tests SOURCES settings_test.cpp shell_rules_test.cpp)
