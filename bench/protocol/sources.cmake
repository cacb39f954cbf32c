zorvi_benchmark(NAME protocol SOURCES split_bench.cpp)
