# The devserver's own suite (Python standard library), in the native build.
if(NOT ZORVI_WIN32 AND NOT ZORVI_FUZZ)
  add_test(NAME devserver.suite
    COMMAND python3 -m unittest discover -s devserver/tests -t .
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(devserver.suite PROPERTIES LABELS devserver TIMEOUT 300
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endif()
