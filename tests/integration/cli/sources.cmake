# zorvi-cli against the devserver and real proxies (native build only).
if(NOT ZORVI_WIN32 AND NOT ZORVI_FUZZ)
  foreach(group SignIn Refusals Outdated ServerEnds Proxies BadServerInput)
    add_test(NAME integration.cli.${group}
      COMMAND python3 -m unittest -v test_cli.${group}
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(integration.cli.${group} PROPERTIES LABELS integration TIMEOUT 300
      ENVIRONMENT "ZORVI_CLI=${CMAKE_BINARY_DIR}/zorvi-cli;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
