# Parsers of what an HTTP server or the gateway sends.
zorvi_fuzz_target(NAME gateway_body SOURCE gateway_body_fuzz.cpp CORPUS gateway_body)
zorvi_fuzz_target(NAME http_head SOURCE http_head_fuzz.cpp CORPUS http_head)
