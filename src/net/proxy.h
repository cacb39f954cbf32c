// Blocking socket helpers for worker threads and the opening of a TCP
// connection to a target, directly or through an HTTP CONNECT, SOCKS4 or
// SOCKS5 proxy. Everything here runs on the connect thread, the gateway
// threads or the HTTP job threads; nothing touches the transport state.
#pragma once

#include <cstdint>

#include "platform/platform.h"

enum ProxyType : int { PROXY_NONE = 0, PROXY_HTTP = 1, PROXY_SOCKS4 = 2, PROXY_SOCKS5 = 3 };

const int SOCKET_IO_TIMEOUT_MS = 15000;  // each send and each proxy reply
const int CONNECT_TIMEOUT_MS = 10000;

// 1 ready (readable, or writable when for_write), 0 time-out, -1 error or a
// failed non-blocking connect.
int wait_socket(plat_socket s, bool for_write, int timeout_ms);
// IPv4 address in network byte order: the dotted address itself, else the
// first address of a DNS look-up. False when both fail.
bool resolve_host(const char* name, uint32_t* address);
// Sends all bytes, waiting up to 15 s for room before each send.
bool send_all(plat_socket s, const void* data, int length);
// Waits up to timeout_ms for data, then receives: the byte count, 0 when the
// peer closed, -1 on time-out or error.
int recv_some(plat_socket s, void* buffer, int size, int timeout_ms);

// A connected non-blocking socket through which bytes reach host:port, or
// PLAT_INVALID_SOCKET. Every failure closes the socket it created.
plat_socket open_connection(const char* host, int port, int proxy_type, const char* proxy_host,
                            int proxy_port, const char* user, const char* password,
                            int connect_timeout_ms);

// The Basic credentials of an HTTP proxy: the base64 text of "user:password"
// (the pair cut so that the text stays within 240 characters) into out,
// which needs 241 bytes. The caller zeroes out after use.
void proxy_basic_credentials(const char* user, const char* password, char* out, int size);

// The proxy handshake alone, on a socket already connected to the proxy.
// Exposed for the HTTP client, which talks to an HTTP proxy itself.
bool proxy_handshake(plat_socket s, int proxy_type, const char* host, int port, const char* user,
                     const char* password);
