zorvi_fuzz_target(NAME split_line SOURCE split_line_fuzz.cpp CORPUS split_line)
zorvi_fuzz_target(NAME dispatch SOURCE dispatch_fuzz.cpp CORPUS dispatch)
