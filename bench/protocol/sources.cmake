zorvi_benchmark(NAME protocol SOURCES split_bench.cpp dispatch_bench.cpp bench_main.cpp)
