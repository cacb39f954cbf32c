zorvi_core(history_file.cpp conversation.cpp)
zorvi_core(history_layout.cpp conversation_layout.cpp)
