zorvi_fuzz_target(NAME utf8_to_local SOURCE utf8_to_local_fuzz.cpp CORPUS utf8_to_local)
zorvi_fuzz_target(NAME base64_decode SOURCE base64_decode_fuzz.cpp CORPUS base64_decode)
