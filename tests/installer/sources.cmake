# The NSIS installer and the portable zip, installed and removed under Wine.
if(ZORVI_WIN32 AND TARGET zorvi)
  add_test(NAME installer.silent_install COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/installer_test.py)
  set_tests_properties(installer.silent_install PROPERTIES LABELS win32 TIMEOUT 300
    ENVIRONMENT "ZORVI_WIN32_BUILD=${CMAKE_BINARY_DIR};ZORVI_SOURCE_DIR=${CMAKE_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
endif()
