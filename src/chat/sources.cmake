zorvi_core(history_file.cpp conversation.cpp)
