zorvi_benchmark(NAME contacts SOURCES roster_bench.cpp)
