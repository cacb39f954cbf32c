// open_connection against a scripted peer on loopback: each handshake byte
// for byte, and the hostile replies that must fail the attempt cleanly (the
// socket closed, nothing left half open).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/proxy.h"
#include "unit/net/loopback_peer.h"

using namespace loopback;

namespace {

// The constructor of this namespace-scope object runs during static initialization, so the
// platform's networking is up before a test body opens its first socket.
struct NetworkStarted {
  NetworkStarted() {
    loopback::startup();
    platform_net_init();
  }
} network_started;

// Appends one byte per number, so zero bytes survive where a plain C string would end at them. The
// casts keep only the low eight bits, so callers split wider values such as ports themselves.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += (char)(unsigned char)b;
  return out;
}

// Builds a SOCKS5 CONNECT: version 5, command 1, a reserved 0, address type 3 (a domain name), a
// length byte, the host, then the port with the high byte first. Port 5190 is 0x1446 and goes out
// as 0x14 0x46; port 443 as 1 and 0xBB. The host must be at most 255 bytes, or its length no
// longer fits the single byte.
std::string socks5_connect_request(const std::string& host, int port) {
  return bytes({5, 1, 0, 3, (int)host.size()}) + host + bytes({port >> 8, port & 0xFF});
}

// A success reply with an IPv4 bound address: four header bytes, four address bytes and two port
// bytes, ten in all. The handshake has to consume exactly these ten, or the rest would turn up in
// front of the server's data.
const std::string SOCKS5_BOUND_IPV4 = bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x14, 0x46});
// The SOCKS4 reply has a fixed size of eight bytes, and the second holds the result: 90 grants the
// request, while the rejected case in the table uses 91.
const std::string SOCKS4_GRANTED = bytes({0, 90, 0, 0, 0, 0, 0, 0});

struct ProxyCase {
  const char* name;
  int proxy_type;
  std::string host;
  // The target port named inside the handshake, not the port of the proxy. The direct case holds 0
  // because the peer's port is known only at run time, and the test fills it in.
  int port;
  const char* user;
  const char* password;
  // Only the proxy's part of the conversation; the test appends the ping exchange and the end of
  // stream. An empty list together with succeeds == false marks a target that must be refused
  // before any byte is sent.
  std::vector<Step> handshake;
  bool succeeds;
};

std::vector<ProxyCase> proxy_cases() {
  // Version 5 and two offered methods: 0 for no authentication and 2 for user and password. The
  // cases without a user expect the same four bytes, so the offer does not depend on the
  // credentials.
  const std::string greeting = bytes({5, 2, 0, 2});
  // The bound address varies in length: the IPv6 reply is 4 + 16 + 2 = 22 bytes, the domain reply
  // 4 + 1 + 9 + 2 = 16. A client that read a fixed ten would leave bytes that spoil the later
  // "pong". The endless HTTP head does contain its blank line, but only after more than 1100
  // bytes, so the case demands an upper bound on the head. The 256-byte host is one more than a
  // SOCKS5 length byte can express.
  return {
      {"direct", PROXY_NONE, "127.0.0.1", 0, "", "", {}, true},
      {"socks5_without_auth", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({5, 0})), expect(socks5_connect_request("srv.test", 5190)),
        send(SOCKS5_BOUND_IPV4)},
       true},
      {"socks5_user_password", PROXY_SOCKS5, "srv.test", 5190, "alice", "s3cret",
       {expect(greeting), send(bytes({5, 2})), expect(bytes({1, 5}) + "alice" + bytes({6}) + "s3cret"),
        send(bytes({1, 0})), expect(socks5_connect_request("srv.test", 5190)), send(SOCKS5_BOUND_IPV4)},
       true},
      // No user configured, but the proxy insists: it still gets the
      // sub-negotiation, with an empty name and password.
      {"socks5_demands_auth_without_user", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({5, 2})), expect(bytes({1, 0, 0})), send(bytes({1, 0})),
        expect(socks5_connect_request("srv.test", 5190)), send(SOCKS5_BOUND_IPV4)},
       true},
      {"socks5_bound_ipv6", PROXY_SOCKS5, "srv.test", 443, "", "",
       {expect(greeting), send(bytes({5, 0})), expect(socks5_connect_request("srv.test", 443)),
        send(bytes({5, 0, 0, 4}) + std::string(16, '\x01') + bytes({1, 0xBB}))},
       true},
      {"socks5_bound_domain", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({5, 0})), expect(socks5_connect_request("srv.test", 5190)),
        send(bytes({5, 0, 0, 3, 9}) + "proxy.lan" + bytes({0x14, 0x46}))},
       true},
      {"socks5_no_acceptable_method", PROXY_SOCKS5, "srv.test", 5190, "alice", "s3cret",
       {expect(greeting), send(bytes({5, 0xFF}))},
       false},
      {"socks5_auth_refused", PROXY_SOCKS5, "srv.test", 5190, "alice", "wrong",
       {expect(greeting), send(bytes({5, 2})), expect(bytes({1, 5}) + "alice" + bytes({5}) + "wrong"),
        send(bytes({1, 1}))},
       false},
      {"socks5_wrong_version", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({4, 0}))},
       false},
      {"socks5_connect_refused", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({5, 0})), expect(socks5_connect_request("srv.test", 5190)),
        send(bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}))},
       false},
      {"socks5_short_reply", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({5})), close_now()},
       false},
      {"socks5_bound_address_cut_short", PROXY_SOCKS5, "srv.test", 5190, "", "",
       {expect(greeting), send(bytes({5, 0})), expect(socks5_connect_request("srv.test", 5190)),
        send(bytes({5, 0, 0, 4, 1, 2, 3})), close_now()},
       false},
      {"socks4_granted", PROXY_SOCKS4, "127.0.0.1", 5190, "alice", "ignored",
       {expect(bytes({4, 1, 0x14, 0x46, 127, 0, 0, 1}) + "alice" + bytes({0})), send(SOCKS4_GRANTED)},
       true},
      {"socks4_without_user", PROXY_SOCKS4, "10.1.2.3", 80, "", "",
       {expect(bytes({4, 1, 0, 80, 10, 1, 2, 3, 0})), send(SOCKS4_GRANTED)},
       true},
      {"socks4_rejected", PROXY_SOCKS4, "127.0.0.1", 5190, "", "",
       {expect(bytes({4, 1, 0x14, 0x46, 127, 0, 0, 1, 0})), send(bytes({0, 91, 0, 0, 0, 0, 0, 0}))},
       false},
      {"socks4_short_reply", PROXY_SOCKS4, "127.0.0.1", 5190, "", "",
       {expect(bytes({4, 1, 0x14, 0x46, 127, 0, 0, 1, 0})), send(bytes({0, 90, 0})), close_now()},
       false},
      {"http_connect_with_auth", PROXY_HTTP, "srv.test", 5190, "alice", "s3cret",
       {expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n"
               "Proxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n\r\n"),
        send("HTTP/1.0 200 Connection established\r\n\r\n")},
       true},
      {"http_connect_http11_with_headers", PROXY_HTTP, "srv.test", 443, "", "",
       {expect("CONNECT srv.test:443 HTTP/1.0\r\nHost: srv.test:443\r\n\r\n"),
        send("HTTP/1.1 200 OK\r\nProxy-Agent: test\r\n\r\n")},
       true},
      {"http_user_with_empty_password", PROXY_HTTP, "srv.test", 5190, "bob", "",
       {expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n"
               "Proxy-Authorization: Basic Ym9iOg==\r\n\r\n"),
        send("HTTP/1.0 200 OK\r\n\r\n")},
       true},
      // Port 80 goes through an HTTP proxy without CONNECT: the first bytes
      // the proxy sees are the client's own.
      {"http_port_80_sends_no_connect", PROXY_HTTP, "srv.test", 80, "alice", "s3cret", {}, true},
      {"http_407", PROXY_HTTP, "srv.test", 5190, "", "",
       {expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n\r\n"),
        send("HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n")},
       false},
      {"http_not_http", PROXY_HTTP, "srv.test", 5190, "", "",
       {expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n\r\n"), send("SSH-2.0 200\r\n\r\n")},
       false},
      {"http_head_never_ends", PROXY_HTTP, "srv.test", 5190, "", "",
       {expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n\r\n"),
        send("HTTP/1.0 200 OK\r\nX-Filler: " + std::string(1100, 'a') + "\r\n\r\n")},
       false},
      {"http_closed_mid_head", PROXY_HTTP, "srv.test", 5190, "", "",
       {expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n\r\n"), send("HTTP/1.0 200 OK\r\n"),
        close_now()},
       false},
      // A target host with a line break would add headers to the request.
      {"http_host_with_line_break", PROXY_HTTP, "srv.test\r\nX-Evil: 1", 5190, "", "", {}, false},
      {"socks5_host_too_long", PROXY_SOCKS5, std::string(256, 'h'), 5190, "", "", {}, false},
  };
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a byte dump of the struct.
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ProxyHandshake : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyHandshake, CarriesBytesOnlyWhenTheHandshakeSucceeds) {
  ProxyCase c = GetParam();
  std::vector<Step> script = c.handshake;
  // Success is proved by traffic, not just by a valid socket: "ping" must reach the peer directly
  // after the handshake, and "pong" must be the first thing the client reads back.
  if (c.succeeds) {
    script.push_back(expect("ping\n"));
    script.push_back(send("pong\n"));
  }
  // In a failed case the test has no socket to close, so the end of stream the peer waits for has
  // to come from open_connection itself.
  script.push_back(expect_eof());
  ScriptedPeer peer(script);
  int port = c.port;
  // Without a proxy the peer is the target, so the connection has to go to its port.
  if (c.proxy_type == PROXY_NONE) port = peer.port();
  plat_socket s = open_connection(c.host.c_str(), port, c.proxy_type, "127.0.0.1", peer.port(), c.user, c.password, 5000);
  if (c.succeeds) {
    ASSERT_NE(s, PLAT_INVALID_SOCKET) << peer.error();
    ASSERT_TRUE(send_all(s, "ping\n", 5));
    char reply[16] = {};
    int got = 0;
    // TCP may deliver the five bytes in pieces, so each round asks only for what is still missing.
    // The zero-filled buffer keeps the text terminated, and a result of 0 or less ends the test
    // instead of looping forever.
    while (got < 5) {
      int n = recv_some(s, reply + got, 5 - got, 5000);
      ASSERT_GT(n, 0);
      got += n;
    }
    EXPECT_STREQ(reply, "pong\n");
    platform_socket_close(s);
  } else {
    EXPECT_EQ(s, PLAT_INVALID_SOCKET);
  }
  // A host refused before any byte leaves: the peer still sees its
  // connection closed.
  if (c.handshake.empty() && !c.succeeds) {
    // The refusal may come before or after connecting to the proxy. Both are accepted: either the
    // peer was never reached, or it saw nothing but the close.
    EXPECT_TRUE(peer.finish() || !peer.accepted()) << peer.error();
  } else {
    EXPECT_TRUE(peer.finish()) << peer.error();
  }
}

// GoogleTest builds the test names from these strings, so every case name must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Proxies, ProxyHandshake, testing::ValuesIn(proxy_cases()),
                         [](const testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// The peer sends the proxy's head and the server's first line in one step, so both can arrive
// together. The handshake must stop reading right at the blank line; whatever it took beyond that
// would be missing from the eight bytes read below.
TEST(ProxyHandshakeStream, BytesRightAfterTheProxyHeadBelongToTheServer) {
  ScriptedPeer peer({expect("CONNECT srv.test:5190 HTTP/1.0\r\nHost: srv.test:5190\r\n\r\n"),
                     send("HTTP/1.0 200 OK\r\n\r\nHELLO\t1\n"), expect_eof()});
  plat_socket s = open_connection("srv.test", 5190, PROXY_HTTP, "127.0.0.1", peer.port(), "", "", 5000);
  ASSERT_NE(s, PLAT_INVALID_SOCKET) << peer.error();
  char reply[16] = {};
  int got = 0;
  while (got < 8) {
    int n = recv_some(s, reply + got, 8 - got, 5000);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_STREQ(reply, "HELLO\t1\n");
  platform_socket_close(s);
  EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST(OpenConnection, FailsWhereNothingListens) {
  for (int type : {PROXY_NONE, PROXY_HTTP, PROXY_SOCKS4, PROXY_SOCKS5}) {
    // The same closed port serves as target and as proxy, so direct and proxied attempts alike run
    // into a refusal.
    int port = refused_port();
    EXPECT_EQ(open_connection("127.0.0.1", port, type, "127.0.0.1", port, "", "", 5000), PLAT_INVALID_SOCKET)
        << "proxy type " << type;
  }
}

// The range has to be checked before the port is narrowed to 16 bits: there -1 would become 65535,
// a valid port, and 65536 would become 0.
TEST(OpenConnection, RefusesPortsOutsideTheTcpRange) {
  for (int port : {0, -1, 65536}) {
    EXPECT_EQ(open_connection("127.0.0.1", port, PROXY_NONE, "", 0, "", "", 5000), PLAT_INVALID_SOCKET) << port;
  }
}

TEST(SocketHelpers, RecvSomeReportsPeerCloseAsZero) {
  ScriptedPeer peer({send("ab"), close_now()});
  plat_socket s = open_connection("127.0.0.1", peer.port(), PROXY_NONE, "", 0, "", "", 5000);
  ASSERT_NE(s, PLAT_INVALID_SOCKET);
  char buffer[8];
  int got = 0;
  int n;
  while ((n = recv_some(s, buffer, sizeof buffer, 5000)) > 0) got += n;
  // Only the total counts, since each read overwrites the start of the buffer and the two bytes
  // may come separately. The final 0 tells an orderly close from an error.
  EXPECT_EQ(got, 2);
  EXPECT_EQ(n, 0);
  platform_socket_close(s);
  EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST(SocketHelpers, ResolveHostTakesDottedAddressesAsTheyAre) {
  uint32_t address = 0;
  ASSERT_TRUE(resolve_host("10.20.30.40", &address));
  // The address is held in network order, so its bytes in memory read 10, 20, 30, 40 on any
  // machine, while a comparison as an integer would depend on the host's byte order.
  const unsigned char* b = (const unsigned char*)&address;
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[1], 20);
  EXPECT_EQ(b[2], 30);
  EXPECT_EQ(b[3], 40);
  EXPECT_FALSE(resolve_host("", &address));
}

}  // namespace
