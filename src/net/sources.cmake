# Network transport: one file per line.
zorvi_core(transport.cpp)
zorvi_core(proxy.cpp)
zorvi_core(http.cpp)
zorvi_core(gateway.cpp)
zorvi_core(http_jobs.cpp)
