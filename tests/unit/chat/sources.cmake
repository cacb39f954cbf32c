zorvi_unit_test(NAME chat_tests SOURCES history_file_test.cpp conversation_test.cpp)
# The same cases under Wine: history files through the Windows file API,
# conversations and the roster against the Windows build of the core.
if(ZORVI_WIN32)
  file(GLOB messaging_doubles CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/doubles/*.cpp)
  zorvi_win32_test(NAME win32_messaging_tests SOURCES history_file_test.cpp conversation_test.cpp
    ../contacts/roster_test.cpp ${messaging_doubles})
endif()
