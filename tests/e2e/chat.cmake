# A conversation end to end (label e2e): zorvi.exe under Xvfb and Wine against
# the devserver, with the native zorvi-cli as the other person. The cli comes
# from the native build; without it the test is skipped.
if(ZORVI_WIN32)
  set(ZORVI_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build/native CACHE PATH "The native build that holds zorvi-cli")
  add_test(NAME e2e.chat_conversation
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/chat_conversation_test.py --build ${CMAKE_BINARY_DIR}
      --cli ${ZORVI_NATIVE_BUILD}/zorvi-cli)
  set_tests_properties(e2e.chat_conversation PROPERTIES LABELS e2e TIMEOUT 400 RESOURCE_LOCK zorvi_exe
    SKIP_RETURN_CODE 77
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\\;winealsa.drv,winepulse.drv=d")
endif()
