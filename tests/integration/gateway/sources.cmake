# zorvi-cli through the devserver's HTTP gateway, directly and through
# tinyproxy (native build only).
if(NOT ZORVI_WIN32 AND NOT ZORVI_FUZZ)
  foreach(group GatewaySignIn AutoMode GatewayFaults)
    add_test(NAME integration.gateway.${group}
      COMMAND python3 -m unittest -v test_gateway.${group}
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(integration.gateway.${group} PROPERTIES LABELS integration TIMEOUT 300
      ENVIRONMENT "ZORVI_CLI=${CMAKE_BINARY_DIR}/zorvi-cli;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
