# The theme's generated art (resources/tools/art.py): the image strips,
# logos and avatars, listed by art.rc.
zorvi_resources(${CMAKE_CURRENT_LIST_DIR}/generated/art.rc)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/generated/art.rc APPEND PROPERTY INCLUDE_DIRECTORIES
  ${CMAKE_CURRENT_LIST_DIR}/generated)
file(GLOB ZORVI_ART_FILES ${CMAKE_CURRENT_LIST_DIR}/generated/*.bmp)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/generated/art.rc APPEND PROPERTY OBJECT_DEPENDS ${ZORVI_ART_FILES})
