# Checks of the Windows build that belong to no single folder.
if(ZORVI_WIN32)
  # Every shipped or tested binary must start on a clean Windows: it may
  # import system DLLs only (the MinGW runtimes are linked statically).
  set(ZORVI_IMPORT_CHECKED "")
  foreach(target zorvi e2e_hello_window win32_platform_tests)
    if(TARGET ${target})
      list(APPEND ZORVI_IMPORT_CHECKED $<TARGET_FILE:${target}>)
    endif()
  endforeach()
  string(REGEX REPLACE "gcc(-posix)?$" "objdump" ZORVI_OBJDUMP "${CMAKE_C_COMPILER}")
  add_test(NAME win32.imports_system_dlls_only
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_imports.py ${ZORVI_OBJDUMP} ${ZORVI_IMPORT_CHECKED})
  set_tests_properties(win32.imports_system_dlls_only PROPERTIES LABELS win32 TIMEOUT 60)
endif()
