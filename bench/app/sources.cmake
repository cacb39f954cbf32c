# The start-up benchmark's reference program (Windows build); the benchmark
# itself is bench/app/startup_bench.py, run by tools/bench-startup.sh.
if(ZORVI_WIN32)
  add_executable(bench_minimal_window WIN32 ${CMAKE_CURRENT_LIST_DIR}/minimal_window.cpp)
  zorvi_target_options(bench_minimal_window)
  target_link_libraries(bench_minimal_window PRIVATE user32 gdi32 kernel32)
  set_target_properties(bench_minimal_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
