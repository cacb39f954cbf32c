zorvi_fuzz_target(NAME history_body SOURCE history_body_fuzz.cpp CORPUS history_body)
