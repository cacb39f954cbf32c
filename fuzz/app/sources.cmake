zorvi_fuzz_target(NAME shell_links SOURCE shell_links_fuzz.cpp CORPUS shell_links)
