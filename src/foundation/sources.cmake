zorvi_core(text.cpp encodings.cpp base64.cpp clock.cpp files.cpp texts.cpp)
zorvi_windows(clipboard.cpp wide_binding.cpp)
