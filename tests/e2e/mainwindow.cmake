# The main window end to end (label e2e): signed in against the devserver,
# toasts, the status menu, the hand-over and screenshots in both languages.
if(ZORVI_WIN32)
  add_test(NAME e2e.mainwindow
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/mainwindow_test.py --build ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e.mainwindow PROPERTIES LABELS e2e TIMEOUT 300
    RESOURCE_LOCK zorvi_exe
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\\;winealsa.drv,winepulse.drv=d")
endif()
