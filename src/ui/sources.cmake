# The UI toolkit: theme, painting primitives, controls, popup menus; the
# pictures, geometry and menu records they compute with are portable.
zorvi_core(picture.cpp geometry.cpp menu_records.cpp)
zorvi_windows(theme.cpp controls.cpp popup_menu.cpp)
# The generated art (image strips, logos, avatars) and its resource script.
include(${CMAKE_SOURCE_DIR}/resources/sources.cmake)
