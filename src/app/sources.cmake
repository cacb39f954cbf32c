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
