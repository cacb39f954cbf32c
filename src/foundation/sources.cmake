zorvi_core(texts.cpp)
