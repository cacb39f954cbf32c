zorvi_windows(main_window.cpp)
