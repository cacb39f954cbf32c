# The application shell: configuration, start-up, tray, sounds, links.
#
# Build settings: the key text of the scrambled ("X:") form of stored
# secrets, used where the system offers no per-user protection, and the
# network's default server host.
set(ZORVI_SCRAMBLE_KEY_TEXT "Quartz-2217-meadow-ox" CACHE STRING
    "Key text of the scrambled form of stored secrets (21 characters; the first 16 are used)")
set(ZORVI_DEFAULT_HOST "msg.pellin.net" CACHE STRING "The network's server host when none is configured")

zorvi_core(settings.cpp system_name.cpp links.cpp link_actions.cpp startup_rules.cpp tray_rules.cpp sound_rules.cpp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/settings.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "ZORVI_SCRAMBLE_KEY_TEXT=\"${ZORVI_SCRAMBLE_KEY_TEXT}\"" "ZORVI_DEFAULT_HOST=\"${ZORVI_DEFAULT_HOST}\"")

zorvi_windows(shell.cpp tray.cpp sounds.cpp interim_windows.cpp)
zorvi_exe_main(main.cpp)
zorvi_resources(zorvi.rc)
# windres looks for the files an .rc names along its include path.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/zorvi.rc APPEND PROPERTY INCLUDE_DIRECTORIES
  ${CMAKE_SOURCE_DIR}/resources/generated ${CMAKE_CURRENT_LIST_DIR})
file(GLOB ZORVI_GENERATED_RESOURCES ${CMAKE_SOURCE_DIR}/resources/generated/*)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/zorvi.rc APPEND PROPERTY OBJECT_DEPENDS
  ${ZORVI_GENERATED_RESOURCES} ${CMAKE_CURRENT_LIST_DIR}/zorvi.manifest)

# zorvi-secret: the stored form of a secret read from standard input, for
# scripts that prepare a data folder (tools/run.sh, the end-to-end tests).
# The Windows build's one (run under Wine) writes the "D:" form.
if(NOT ZORVI_FUZZ)
  add_executable(zorvi-secret ${CMAKE_CURRENT_LIST_DIR}/secret_tool.cpp)
  zorvi_target_options(zorvi-secret)
  target_link_libraries(zorvi-secret PRIVATE zorvi_core)
  set_target_properties(zorvi-secret PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
