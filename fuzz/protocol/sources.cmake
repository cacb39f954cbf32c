zorvi_fuzz_target(NAME split_line SOURCE split_line_fuzz.cpp CORPUS protocol_lines)
