zorvi_benchmark(NAME chatwin SOURCES history_layout_bench.cpp)
# The same conversation painted for real (GDI under Wine, on an Xvfb display):
# a program that prints its timings, built with the Windows tree.
if(ZORVI_WIN32)
  add_executable(bench_chatwin_paint WIN32 ${CMAKE_CURRENT_LIST_DIR}/history_paint_bench.cpp ${ZORVI_RC_SOURCES})
  zorvi_target_options(bench_chatwin_paint)
  # The core calls back into window code (sounds, toasts): the whole window library goes in, as for zorvi.exe.
  target_link_libraries(bench_chatwin_paint PRIVATE -Wl,--whole-archive zorvi_windows -Wl,--no-whole-archive zorvi_core)
  target_link_options(bench_chatwin_paint PRIVATE -mconsole)
  set_target_properties(bench_chatwin_paint PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
