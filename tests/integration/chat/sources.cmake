# Two zorvi-cli clients chat through the devserver (native build only).
if(NOT ZORVI_WIN32 AND NOT ZORVI_FUZZ)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME integration.chat.two_clients
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/two_clients.py $<TARGET_FILE:zorvi-cli> ${CMAKE_SOURCE_DIR})
  set_tests_properties(integration.chat.two_clients PROPERTIES LABELS integration TIMEOUT 180)
endif()
