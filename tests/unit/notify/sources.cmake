zorvi_unit_test(NAME notify_tests SOURCES toast_slots_test.cpp smileys_test.cpp)
