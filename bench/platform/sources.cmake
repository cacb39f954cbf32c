zorvi_benchmark(NAME platform_events SOURCES event_loop_bench.cpp)
