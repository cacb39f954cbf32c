zorvi_benchmark(NAME chat SOURCES history_bench.cpp)
