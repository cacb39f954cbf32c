zorvi_unit_test(NAME chat_tests SOURCES history_file_test.cpp conversation_test.cpp)
