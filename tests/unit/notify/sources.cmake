zorvi_unit_test(NAME notify_tests SOURCES toast_slots_test.cpp smileys_test.cpp)
# The same rules in the Windows build of the core, under Wine.
zorvi_win32_test(NAME win32_notify_tests SOURCES toast_slots_test.cpp smileys_test.cpp)
