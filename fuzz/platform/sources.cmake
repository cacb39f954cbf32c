zorvi_fuzz_target(NAME ini_file SOURCE ini_file_fuzz.cpp CORPUS ini_file)
