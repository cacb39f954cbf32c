# The same platform tests in both builds: natively against the posix
# backend, under Wine against the win32 one; the last file covers what only
# the Windows program does (its own main window and message loop).
set(ZORVI_PLATFORM_TEST_FILES
  test_support.cpp
  ini_test.cpp
  events_test.cpp
  files_test.cpp
  registry_test.cpp
  security_test.cpp)
zorvi_unit_test(NAME platform_tests SOURCES ${ZORVI_PLATFORM_TEST_FILES})
zorvi_win32_test(NAME win32_platform_tests SOURCES ${ZORVI_PLATFORM_TEST_FILES} win32_target_test.cpp)
