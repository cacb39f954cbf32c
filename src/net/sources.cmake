# Network transport: one file per line.
zorvi_core(transport.cpp)
zorvi_core(proxy.cpp)
