# zorvi.exe under Wine: start-up against the real registry and folders
# (label win32) and signed in against the devserver (label e2e). Both run
# zorvi.exe, which allows one instance per Wine session: the lock keeps
# them apart from each other and from any other test that starts it.
if(ZORVI_WIN32)
  foreach(suite start signin)
    if(suite STREQUAL "start")
      set(label win32)
    else()
      set(label e2e)
    endif()
    add_test(NAME ${label}.app_${suite}
      COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/${suite}_test.py --build ${CMAKE_BINARY_DIR})
    set_tests_properties(${label}.app_${suite} PROPERTIES LABELS ${label} TIMEOUT 300
      RESOURCE_LOCK zorvi_exe
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=\\;winealsa.drv,winepulse.drv=d")
  endforeach()
endif()
