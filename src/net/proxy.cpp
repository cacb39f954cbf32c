/*
 * Opens TCP connections directly or through a proxy, and supplies the blocking send and receive
 * loops that worker threads use on non-blocking sockets. open_connection resolves the first hop,
 * connects, then runs proxy_handshake, which picks the exchange by proxy type. The handshakes read
 * just the bytes of the proxy's own answer, because what follows already belongs to the target.
 * Calls share no state: each works on its arguments and its own stack, where copies of passwords
 * are zeroed after use.
 */
#include "net/proxy.h"

#include <cstdio>

#include "foundation/text.h"

int wait_socket(plat_socket s, bool for_write, int timeout_ms) {
  if (s == PLAT_INVALID_SOCKET) return -1;
  return platform_socket_wait(s, for_write, timeout_ms);
}

bool resolve_host(const char* name, uint32_t* address) {
  if (!name || !name[0] || !address) return false;
  return platform_resolve_ipv4(name, address);
}

// Remaining milliseconds of a deadline on the real tick: socket waits are
// real waits even while a test drives the core's clock.
static int remaining_ms(uint32_t start, int timeout_ms) {
  // Unsigned subtraction stays right when the tick wraps: start 0xFFFFFFF0 and now 0x10 give 32 ms
  // spent.
  uint32_t spent = platform_tick_ms() - start;
  if (spent >= (uint32_t)timeout_ms) return 0;
  return timeout_ms - (int)spent;
}

// Advances by what the socket took, so a partial send continues at the right byte. The time limit
// restarts with each wait, so a slow but moving peer can keep this running longer than
// SOCKET_IO_TIMEOUT_MS.
bool send_all(plat_socket s, const void* data, int length) {
  const char* bytes = (const char*)data;
  int sent = 0;
  while (sent < length) {
    if (wait_socket(s, true, SOCKET_IO_TIMEOUT_MS) != 1) return false;
    int n = platform_socket_send(s, bytes + sent, length - sent);
    if (n == PLAT_WOULD_BLOCK || n == 0) continue;
    if (n < 0) return false;
    sent += n;
  }
  return true;
}

int recv_some(plat_socket s, void* buffer, int size, int timeout_ms) {
  // A receive of 0 bytes could return 0, which callers read as a closed peer.
  if (size <= 0) return -1;
  uint32_t start = platform_tick_ms();
  for (;;) {
    int left = remaining_ms(start, timeout_ms);
    if (left <= 0 || wait_socket(s, false, left) != 1) return -1;
    int n = platform_socket_recv(s, buffer, size);
    if (n == PLAT_WOULD_BLOCK) continue;
    return n < 0 ? -1 : n;
  }
}

// Exactly n bytes, or false when the proxy closed, stalled or failed first.
static bool recv_exact(plat_socket s, unsigned char* buffer, int n) {
  int got = 0;
  while (got < n) {
    // Asks for no more than is missing, so bytes after the reply stay in the socket.
    int r = recv_some(s, buffer + got, n - got, SOCKET_IO_TIMEOUT_MS);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// A host name goes into a request line or a length-prefixed field; control
// characters or spaces in it could add request headers or confuse the proxy.
static bool host_is_clean(const char* host) {
  if (!host || !host[0]) return false;
  for (const unsigned char* p = (const unsigned char*)host; *p; ++p)
    if (*p <= ' ' || *p == 0x7F) return false;
  return true;
}

void proxy_basic_credentials(const char* user, const char* password, char* out, int size) {
  char pair[200];
  snprintf(pair, sizeof pair, "%s:%s", user ? user : "", password ? password : "");
  int pair_length = text_length(pair);
  // Base64 turns 3 bytes into 4 characters: 180 bytes give 240, while 181 would give 244 and are
  // cut back to 240 / 4 * 3 = 180.
  if ((pair_length + 2) / 3 * 4 > 240) pair_length = 240 / 4 * 3;
  base64_encode(pair, pair_length, out, size);
  mem_fill(pair, 0, sizeof pair);
}

static bool http_connect(plat_socket s, const char* host, int port, const char* user,
                         const char* password) {
  // Port 80 (or none) goes through the proxy as plain HTTP without CONNECT.
  if (port == 80 || port == 0) return true;
  if (!host_is_clean(host)) return false;
  char request[700];
  int n = snprintf(request, sizeof request, "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\n", host, port,
                   host, port);
  if (n < 0 || n >= (int)sizeof request) return false;
  if (user && user[0]) {
    char encoded[241];
    proxy_basic_credentials(user, password, encoded, sizeof encoded);
    text_append(request, "Proxy-Authorization: Basic ", sizeof request);
    text_append(request, encoded, sizeof request);
    text_append(request, "\r\n", sizeof request);
    mem_fill(encoded, 0, sizeof encoded);
  }
  text_append(request, "\r\n", sizeof request);
  int length = text_length(request);
  bool sent = send_all(s, request, length);
  mem_fill(request, 0, sizeof request);
  if (!sent) return false;

  // One byte at a time: nothing after the proxy's empty line may be taken,
  // it already belongs to the server.
  char reply[1024];
  int got = 0;
  bool complete = false;
  while (got < (int)sizeof reply - 1) {
    if (recv_some(s, reply + got, 1, SOCKET_IO_TIMEOUT_MS) != 1) return false;
    ++got;
    if (got >= 4 && mem_compare(reply + got - 4, "\r\n\r\n", 4) == 0) {
      complete = true;
      break;
    }
  }
  reply[got] = 0;
  // A head that does not end within the buffer would leave proxy header
  // lines in the stream, read later as server lines.
  if (!complete) return false;
  if (text_compare_n(reply, "HTTP/", 5) != 0) return false;
  const char* space = text_find_byte(reply, ' ');
  // Any 2xx status counts: in "HTTP/1.0 200 OK" the byte after the first space is '2'.
  return space && space[1] == '2';
}

static bool socks4_connect(plat_socket s, const char* host, int port, const char* user) {
  uint32_t address = 0;
  // The SOCKS4 request carries an IPv4 address, not a name, so a target this machine cannot
  // resolve fails here.
  if (!resolve_host(host, &address)) return false;
  unsigned char request[8 + 200 + 1];
  request[0] = 4;
  request[1] = 1;
  // High byte first: port 6667 (0x1A0B) goes out as 0x1A, 0x0B.
  request[2] = (unsigned char)((port >> 8) & 0xFF);
  request[3] = (unsigned char)(port & 0xFF);
  mem_copy(request + 4, &address, 4);  // already in network order
  int user_length = text_length(user);
  // A longer user would overrun the array: at 200 its closing zero lands on index 208, the last
  // one.
  if (user_length > 200) user_length = 200;
  if (user_length > 0) mem_copy(request + 8, user, user_length);
  request[8 + user_length] = 0;
  if (!send_all(s, request, 8 + user_length + 1)) return false;
  unsigned char reply[8];
  if (!recv_exact(s, reply, 8)) return false;
  return reply[1] == 90;
}

// The host goes out as a name for the proxy to resolve, unlike SOCKS4. Each reply must be read
// whole before the next step, or its remaining bytes would be taken for the start of the following
// reply.
static bool socks5_connect(plat_socket s, const char* host, int port, const char* user,
                           const char* password) {
  int host_length = text_length(host);
  if (host_length > 255 || !host_is_clean(host)) return false;
  static const unsigned char greeting[4] = {5, 2, 0, 2};
  if (!send_all(s, greeting, 4)) return false;
  unsigned char reply[17];
  if (!recv_exact(s, reply, 2)) return false;
  if (reply[0] != 5) return false;
  if (reply[1] == 2) {
    int user_length = text_length(user);
    int password_length = text_length(password);
    // Each length goes out as one byte, so 255 is the most that can be announced; auth is sized
    // for both at that limit.
    if (user_length > 255) user_length = 255;
    if (password_length > 255) password_length = 255;
    unsigned char auth[3 + 255 + 255];
    int n = 0;
    auth[n++] = 1;
    auth[n++] = (unsigned char)user_length;
    if (user_length) mem_copy(auth + n, user, user_length);
    n += user_length;
    auth[n++] = (unsigned char)password_length;
    if (password_length) mem_copy(auth + n, password, password_length);
    n += password_length;
    bool sent = send_all(s, auth, n);
    mem_fill(auth, 0, sizeof auth);
    if (!sent) return false;
    if (!recv_exact(s, reply, 2)) return false;
    if (reply[1] != 0) return false;
  } else if (reply[1] != 0) {
    return false;  // 0xFF: none of our methods is acceptable
  }
  unsigned char request[4 + 1 + 255 + 2];
  int n = 0;
  request[n++] = 5;
  request[n++] = 1;
  request[n++] = 0;
  request[n++] = 3;
  request[n++] = (unsigned char)host_length;
  mem_copy(request + n, host, host_length);
  n += host_length;
  request[n++] = (unsigned char)((port >> 8) & 0xFF);
  request[n++] = (unsigned char)(port & 0xFF);
  if (!send_all(s, request, n)) return false;
  // Five bytes reach one past the address type: the first byte of an IPv4 or IPv6 address, or the
  // length of a name. That is why rest is 5 for IPv4 (3 address bytes and 2 port bytes), 17 for
  // IPv6 and 12 for a name of 10 bytes.
  if (!recv_exact(s, reply, 5)) return false;
  if (reply[0] != 5 || reply[1] != 0) return false;
  // The rest of the bound address: the stream to the server starts after it.
  int rest = reply[3] == 1 ? 5 : reply[3] == 4 ? 17 : reply[4] + 2;
  unsigned char discard[257];
  return recv_exact(s, discard, rest);
}

bool proxy_handshake(plat_socket s, int proxy_type, const char* host, int port, const char* user,
                     const char* password) {
  switch (proxy_type) {
    case PROXY_NONE: return true;
    case PROXY_HTTP: return http_connect(s, host, port, user, password);
    case PROXY_SOCKS4: return socks4_connect(s, host, port, user);
    case PROXY_SOCKS5: return socks5_connect(s, host, port, user, password);
    default: return false;
  }
}

plat_socket open_connection(const char* host, int port, int proxy_type, const char* proxy_host,
                            int proxy_port, const char* user, const char* password,
                            int connect_timeout_ms) {
  if (proxy_type == PROXY_NONE) {
    proxy_host = host;
    proxy_port = port;
  }
  if (proxy_port <= 0 || proxy_port > 65535) return PLAT_INVALID_SOCKET;
  // An HTTP proxy is exempt: http_connect takes port 0 as a request without a tunnel.
  if (proxy_type != PROXY_NONE && proxy_type != PROXY_HTTP && (port <= 0 || port > 65535))
    return PLAT_INVALID_SOCKET;
  uint32_t address = 0;
  if (!resolve_host(proxy_host, &address)) return PLAT_INVALID_SOCKET;
  plat_socket s = platform_socket_open();
  if (s == PLAT_INVALID_SOCKET) return PLAT_INVALID_SOCKET;
  // On a non-blocking socket connect only starts the attempt; the wait for writability tells how
  // it ended, and the handshake can send only after that. connect_timeout_ms bounds this wait
  // alone; the handshake has its own limits.
  if (platform_socket_connect(s, address, proxy_port) < 0 ||
      wait_socket(s, true, connect_timeout_ms) != 1 ||
      !proxy_handshake(s, proxy_type, host, port, user, password)) {
    platform_socket_close(s);
    return PLAT_INVALID_SOCKET;
  }
  return s;
}
