# End-to-end tier (label e2e): Xvfb, Wine and xdotool driving real windows
# through tests/e2e/e2e.py. Windows build only.
if(ZORVI_WIN32)
  add_executable(e2e_hello_window WIN32 ${CMAKE_CURRENT_LIST_DIR}/hello_window.cpp)
  zorvi_target_options(e2e_hello_window)
  target_link_libraries(e2e_hello_window PRIVATE user32 gdi32 kernel32)
  add_test(NAME e2e.hello_window
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/hello_window_test.py
      --exe $<TARGET_FILE:e2e_hello_window> --build ${CMAKE_BINARY_DIR})
  # Sessions take turns on their own Wine prefix (see e2e.py); the lock
  # keeps ctest from counting the wait against the time-out.
  set_tests_properties(e2e.hello_window PROPERTIES LABELS e2e TIMEOUT 300 RESOURCE_LOCK wine_e2e
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\\;winealsa.drv,winepulse.drv=d;PYTHONPATH=${CMAKE_CURRENT_LIST_DIR}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/mainwindow.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/chat.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/signin.cmake)
