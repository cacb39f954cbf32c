# The transport's receive path. The transport links the dispatcher and the
# session, so the target takes the window-seam doubles the unit tests use.
zorvi_fuzz_target(NAME process_rx SOURCE process_rx_fuzz.cpp CORPUS transport_rx)
if(TARGET fuzz_process_rx)
  file(GLOB transport_fuzz_doubles CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/doubles/*.cpp)
  target_sources(fuzz_process_rx PRIVATE ${transport_fuzz_doubles})
  target_include_directories(fuzz_process_rx PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
