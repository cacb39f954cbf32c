zorvi_core(roster.cpp)
