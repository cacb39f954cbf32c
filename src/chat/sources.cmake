zorvi_core(history_file.cpp conversation.cpp)
zorvi_core(history_layout.cpp conversation_layout.cpp)
zorvi_windows(history_view.cpp conversation_window.cpp)
