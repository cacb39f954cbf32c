# The sign-in window and the contact list end to end (label e2e): zorvi.exe
# under Xvfb and Wine against the devserver, in both languages.
if(ZORVI_WIN32)
  add_test(NAME e2e.signin_window
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/signin_window_test.py --build ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e.signin_window PROPERTIES LABELS e2e TIMEOUT 400 RESOURCE_LOCK zorvi_exe
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\\;winealsa.drv,winepulse.drv=d")
endif()
