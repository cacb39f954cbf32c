# The HTTP client, downloads and the gateway: pure parsers natively; the
# loopback tests (a local HTTP server in the test, the transport's event
# loop) natively as integration tests and under Wine against Winsock.
zorvi_unit_test(NAME net_http_tests SOURCES http_test.cpp)
zorvi_unit_test(NAME net_http_integration_tests SOURCES http_client_test.cpp gateway_session_test.cpp http_peer.cpp ../net/loopback_peer.cpp
  LABELS integration)
zorvi_win32_test(NAME win32_net_http_tests SOURCES http_test.cpp http_client_test.cpp gateway_session_test.cpp
  http_peer.cpp ../net/loopback_peer.cpp)
