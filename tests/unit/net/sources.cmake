# Transport and proxy tests: natively against the posix backend, and the
# same cases under Wine against Winsock. The proxy tests with real proxy
# programs are integration tests.
zorvi_unit_test(NAME net_transport_tests SOURCES transport_test.cpp proxy_test.cpp loopback_peer.cpp)
zorvi_unit_test(NAME net_proxy_integration_tests SOURCES proxy_integration_test.cpp loopback_peer.cpp
  LABELS integration)
zorvi_win32_test(NAME win32_net_transport_tests SOURCES transport_test.cpp proxy_test.cpp loopback_peer.cpp)
