// The pure parts of the HTTP client and the gateway: URL splitting, the
// request head bytes, the response head parser on hostile input, the
// gateway body rule, the open reply and gateway URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/gateway.h"
#include "net/http.h"
#include "net/http_jobs.h"
#include "net/proxy.h"

namespace {

// ---- URLs ----------------------------------------------------------------------

struct UrlCase {
  const char* url;
  // The expected result of split_url. When it is false, the remaining columns are filler that the
  // loop does not compare.
  bool ok;
  const char* host;
  int port;
  const char* path;
};

// Besides the limits, the rows fix the defaults: the scheme may be missing or in capitals, the
// host keeps its case, a missing port becomes 80 and a missing path becomes "/". A port that is
// present but empty, zero, above 65535 or followed by other characters makes the whole URL fail
// instead of falling back to 80.
TEST(SplitUrl, Table) {
  // Both sides of each limit: a host of 127 bytes is accepted and one of 128 refused, and below a
  // path of 511 bytes, its slash included, is accepted and one of 512 refused.
  std::string host127(127, 'h'), host128(128, 'h');
  std::string path511 = "/" + std::string(510, 'p'), path512 = "/" + std::string(511, 'p');
  // These strings need names of their own because the table keeps only their c_str() pointers;
  // temporaries would be gone before the loop reads them.
  std::string long_host_url = "http://" + host127 + "/x", too_long_host_url = "http://" + host128 + "/x";
  std::string long_path_url = "http://h" + path511, too_long_path_url = "http://h" + path512;
  const UrlCase cases[] = {
      {"http://example.com/x", true, "example.com", 80, "/x"},
      // No TLS: https is fetched as plain HTTP, on port 80 unless named.
      {"https://example.com/x", true, "example.com", 80, "/x"},
      {"https://example.com:8443/a", true, "example.com", 8443, "/a"},
      {"HTTP://Example.com/x", true, "Example.com", 80, "/x"},
      {"example.com", true, "example.com", 80, "/"},
      {"http://127.0.0.1:8080", true, "127.0.0.1", 8080, "/"},
      {"http://h:8080/api/poll?sid=a&ack=5", true, "h", 8080, "/api/poll?sid=a&ack=5"},
      {long_host_url.c_str(), true, host127.c_str(), 80, "/x"},
      {long_path_url.c_str(), true, "h", 80, path511.c_str()},
      // Failures: nothing to connect to, or a URL that would change meaning.
      {"", false, "", 80, "/"},
      {"http://", false, "", 80, "/"},
      {"http:///x", false, "", 80, "/"},
      {"http://:80/x", false, "", 80, "/"},
      {"http://h:/x", false, "", 80, "/"},
      {"http://h:0/x", false, "", 80, "/"},
      {"http://h:65536/x", false, "", 80, "/"},
      {"http://h:12345678/x", false, "", 80, "/"},
      {"http://h:80x/", false, "", 80, "/"},
      {"http://h/a b", false, "", 80, "/"},
      {"http://h/a\r\nX-Injected: 1", false, "", 80, "/"},
      {"http://h\tx/", false, "", 80, "/"},
      {too_long_host_url.c_str(), false, "", 80, "/"},
      {too_long_path_url.c_str(), false, "", 80, "/"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    UrlParts parts;
    // An ASSERT, because after an unexpected failure the parts would hold nothing worth comparing.
    // It ends the whole table at the first such row.
    ASSERT_EQ(split_url(c.url, &parts), c.ok);
    if (!c.ok) continue;
    EXPECT_STREQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_STREQ(parts.path, c.path);
  }
  UrlParts parts;
  EXPECT_FALSE(split_url(nullptr, &parts));
}

// ---- Request heads -------------------------------------------------------------------

struct HeadCase {
  const char* name;
  const char* method;
  const char* url;
  // Only PROXY_HTTP changes the expected head: the request line then carries the whole URL, and a
  // user adds a Proxy-Authorization line. With PROXY_SOCKS5 the head is the same as for a direct
  // request.
  int proxy_type;
  const char* user;
  const char* password;
  // Kept apart from body_length, because a POST with an empty body must still announce
  // "Content-Length: 0", while a GET with the same length of 0 must have no content headers.
  bool has_body;
  int body_length;
  // Only the part in brackets; the expected heads show that the builder puts the product name and
  // version before it.
  const char* user_agent;
  std::string expected;
};

// Compares the head byte for byte, so the order of the headers counts too: Host, User-Agent,
// Connection, then Proxy-Authorization and the content headers where they apply. Host is expected
// without the port, even for the rows that connect to 8080.
TEST(RequestHead, ExactBytes) {
  // The version is spelled out here and again in the updater row, so both must follow when the
  // version sent by the client changes.
  const std::string ua = "User-Agent: Zorvi/1.7.1 (Windows)\r\nConnection: close\r\n";
  const std::string content = "Content-Type: text/plain; charset=utf-8\r\nContent-Length: ";
  const HeadCase cases[] = {
      {"direct_get", "GET", "http://h.example:8080/download/version.txt", PROXY_NONE, "", "", false, 0,
       "(Windows)", "GET /download/version.txt HTTP/1.0\r\nHost: h.example\r\n" + ua + "\r\n"},
      {"direct_post_empty_body_still_has_content_headers", "POST", "http://h/api/open", PROXY_NONE, "", "", true, 0,
       "(Windows)", "POST /api/open HTTP/1.0\r\nHost: h\r\n" + ua + content + "0\r\n\r\n"},
      {"direct_post_with_body", "POST", "http://h/api/send?sid=x", PROXY_NONE, "", "", true, 12, "(Windows)",
       "POST /api/send?sid=x HTTP/1.0\r\nHost: h\r\n" + ua + content + "12\r\n\r\n"},
      {"http_proxy_whole_url_no_user", "GET", "http://h:8080/x", PROXY_HTTP, "", "", false, 0, "(Windows)",
       "GET http://h:8080/x HTTP/1.0\r\nHost: h\r\n" + ua + "\r\n"},
      // "u:p" in base64 is "dTpw".
      {"http_proxy_with_user", "POST", "http://h/api/open", PROXY_HTTP, "u", "p", true, 0, "(Windows)",
       "POST http://h/api/open HTTP/1.0\r\nHost: h\r\n" + ua + "Proxy-Authorization: Basic dTpw\r\n" + content +
           "0\r\n\r\n"},
      {"https_through_a_proxy_is_asked_as_plain_http", "GET", "https://h/x", PROXY_HTTP, "", "", false, 0,
       "(Windows)", "GET http://h/x HTTP/1.0\r\nHost: h\r\n" + ua + "\r\n"},
      {"url_without_scheme_through_a_proxy", "GET", "h/x", PROXY_HTTP, "", "", false, 0, "(Windows)",
       "GET http://h/x HTTP/1.0\r\nHost: h\r\n" + ua + "\r\n"},
      {"socks_user_is_not_sent_to_the_server", "GET", "http://h/x", PROXY_SOCKS5, "u", "p", false, 0, "(Windows)",
       "GET /x HTTP/1.0\r\nHost: h\r\n" + ua + "\r\n"},
      {"updater_agent", "GET", "http://h/setup.exe", PROXY_NONE, "", "", false, 0, "(Windows; updater)",
       "GET /setup.exe HTTP/1.0\r\nHost: h\r\nUser-Agent: Zorvi/1.7.1 (Windows; updater)\r\nConnection: "
       "close\r\n\r\n"},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    UrlParts parts;
    ASSERT_TRUE(split_url(c.url, &parts));
    // The proxy's address is filled in for each row, also for PROXY_NONE, so the direct rows show
    // as well that an unused proxy leaves no trace in the head.
    HttpProxy proxy;
    proxy.type = c.proxy_type;
    text_copy(proxy.host, "127.0.0.1", sizeof proxy.host);
    proxy.port = 3128;
    text_copy(proxy.user, c.user, sizeof proxy.user);
    text_copy(proxy.password, c.password, sizeof proxy.password);
    char head[HTTP_HEAD_LIMIT + 1];
    // The result is the length of the head alone. The body is not part of it: the row with a body
    // of 12 bytes expects only the announced length and the empty line.
    int n = build_request_head(c.method, c.url, parts, &proxy, c.has_body, c.body_length, c.user_agent, head,
                               sizeof head);
    EXPECT_EQ(std::string(head, n), c.expected);
  }
}

TEST(RequestHead, LongCredentialsAreCutToTheirLimitAndAHeadThatDoesNotFitIsRefused) {
  // A path of 501 bytes, which is long but still below the 511 that split_url accepts, so the head
  // becomes large without the URL being refused.
  std::string url = "http://h/" + std::string(500, 'x');
  UrlParts parts;
  ASSERT_TRUE(split_url(url.c_str(), &parts));
  HttpProxy proxy;
  proxy.type = PROXY_HTTP;
  // With both kept whole, 63 + 1 + 63 = 127 bytes of "user:password" become 43 groups of four, or
  // 172 base64 characters, which is within the 240 checked below.
  text_copy(proxy.user, std::string(63, 'u').c_str(), sizeof proxy.user);
  text_copy(proxy.password, std::string(63, 'p').c_str(), sizeof proxy.password);
  char head[HTTP_HEAD_LIMIT + 1];
  int n = build_request_head("GET", url.c_str(), parts, &proxy, false, 0, "(Windows)", head, sizeof head);
  ASSERT_GT(n, 0);
  std::string text(head, n);
  size_t at = text.find("Proxy-Authorization: Basic ");
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find("\r\n", at);
  // 27 is the length of "Proxy-Authorization: Basic ", so the difference is the length of the
  // base64 text alone.
  EXPECT_LE(end - at - 27, 240u);
  // A buffer too small for the whole head gets nothing rather than half.
  char small[64];
  // The request line by itself is over 500 bytes and cannot fit into 64. The expected 0 and empty
  // string let a caller tell a refusal from a head that was built.
  EXPECT_EQ(build_request_head("GET", url.c_str(), parts, &proxy, false, 0, "(Windows)", small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

// ---- Response heads -------------------------------------------------------------------

struct ResponseCase {
  const char* name;
  std::string bytes;
  // The expected return value: whether the empty line that ends the head has arrived. It says
  // nothing about whether the status line was valid.
  bool complete;
  // 0 stands for no usable status. The rows accept exactly three digits from 100 up, so "20",
  // "2000" and "099" all give 0.
  int status;
  // -1 stands for no usable length, whether the header is missing or its value is malformed.
  long long content_length;
  // Tells a malformed length from a missing one, as both leave content_length at -1. Two lengths
  // that differ set it as well, and there the first value stays: 5 and then 6 gives 5 with
  // bad_length true. Two equal ones are accepted.
  bool bad_length;
  // Set for a transfer encoding such as chunked, where the bytes after the head are not the plain
  // body; "identity" in any case does not count as one.
  bool encoded;
  // The offset of the first body byte, with the empty line counted in. For "ok_with_length" that
  // is 17 for the status line, 19 for the length line and 2 for the empty line, so 38. An empty
  // first line already ends the head, which gives 2.
  int head_length;  // checked when complete
};

TEST(ResponseHead, Table) {
  // One header line far longer than usual must neither stop the parser nor cut the head. The
  // length is 17 + 3 + 20000 + 2 + 2 = 20024, taken from the string itself in the row.
  std::string huge_header = "HTTP/1.0 200 OK\r\nX: " + std::string(20000, 'a') + "\r\n\r\n";
  const ResponseCase cases[] = {
      {"ok_with_length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 200, 5, false, false, 38},
      {"http11_not_found", "HTTP/1.1 404 Not Found\r\n\r\n", true, 404, -1, false, false, 26},
      {"name_in_any_case_no_space", "HTTP/1.0 200 OK\r\ncontent-LENGTH:7\r\n\r\n", true, 200, 7, false, false, 37},
      {"tab_and_trailing_space", "HTTP/1.0 200 OK\r\nContent-Length:\t7 \r\n\r\n", true, 200, 7, false, false, 39},
      {"incomplete_head_still_has_status", "HTTP/1.0 503 Busy\r\nContent-Length: 5\r\n", false, 503, 5, false,
       false, 0},
      {"status_line_only_so_far", "HTTP/1.0 200", false, 200, -1, false, false, 0},
      {"no_status_line", "hello\r\n\r\nbody", true, 0, -1, false, false, 9},
      {"empty_first_line", "\r\n\r\n", true, 0, -1, false, false, 2},
      {"nothing", "", false, 0, -1, false, false, 0},
      {"two_digit_status", "HTTP/1.0 20 OK\r\n\r\n", true, 0, -1, false, false, 18},
      {"four_digit_status", "HTTP/1.0 2000 OK\r\n\r\n", true, 0, -1, false, false, 20},
      {"status_below_100", "HTTP/1.0 099 X\r\n\r\n", true, 0, -1, false, false, 18},
      {"no_space_after_version", "HTTP/1.0\r\n\r\n", true, 0, -1, false, false, 12},
      {"lf_only_is_not_a_head_end", "HTTP/1.0 200 OK\n\nbody", false, 200, -1, false, false, 0},
      {"negative_length", "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", true, 200, -1, true, false, 39},
      {"enormous_length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n", true, 200, -1,
       true, false, 63},
      {"length_with_letters", "HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n", true, 200, -1, true, false, 42},
      {"empty_length", "HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", true, 200, -1, true, false, 36},
      {"two_lengths_that_differ", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", true, 200, 5,
       true, false, 57},
      {"two_equal_lengths", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", true, 200, 5, false,
       false, 57},
      {"chunked", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true, 200, -1,
       false, true, 47},
      {"identity_is_no_encoding", "HTTP/1.0 200 OK\r\nTransfer-Encoding: Identity\r\n\r\n", true, 200, -1, false,
       false, 48},
      {"huge_header_line", huge_header, true, 200, -1, false, false, (int)huge_header.size()},
      {"length_name_as_a_prefix_only", "HTTP/1.0 200 OK\r\nContent-Lengthy: 5\r\n\r\n", true, 200, -1, false, false,
       39},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    HttpHead head;
    // The fields are compared for incomplete heads too, because the parser is expected to report
    // what it has seen so far: a head cut after its length line still gives 503 and 5.
    EXPECT_EQ(parse_http_head(c.bytes.data(), (int)c.bytes.size(), &head), c.complete);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.content_length, c.content_length);
    EXPECT_EQ(head.bad_length, c.bad_length);
    EXPECT_EQ(head.encoded, c.encoded);
    if (c.complete) {
      EXPECT_EQ(head.head_length, c.head_length);
    }
  }
}

// ---- The gateway body rule ----------------------------------------------------------------

struct BodyCase {
  const char* name;
  // The highest line number already handled. A numbered line at or below it counts as a repeat and
  // is dropped.
  uint32_t ack_before;
  std::string body;
  // What must reach the callback, in order, with the number and its tab taken off and the line end
  // removed.
  std::vector<std::string> lines;
  uint32_t ack_after;
};

// The context is the vector that the test hands to process_gateway_body. The line is copied by its
// length, so it does not have to end in a zero.
void collect(void* context, const char* line, int length) {
  ((std::vector<std::string>*)context)->emplace_back(line, length);
}

TEST(GatewayBody, Table) {
  const BodyCase cases[] = {
      // A repeat after a reconnect of the poll: dispatched once.
      {"five_six_six_after_ack_five", 5, "5\tA\n6\tB\n6\tB\n", {"B"}, 6},
      {"crlf_and_empty_lines", 0, "1\tHELLO\tPellin\r\n\r\n\n2\tX", {"HELLO\tPellin", "X"}, 2},
      {"unnumbered_lines_pass_as_they_are", 3, "PING\nOK\t1\n", {"PING", "OK\t1"}, 3},
      {"going_backwards_is_skipped", 0, "7\tA\n3\tB\n7\tA\n8\tC\n", {"A", "C"}, 8},
      {"sid_line_is_not_passed_on", 0, "SID\tabc\n1\tX\n", {"X"}, 1},
      {"numbered_sid_line_is_not_passed_on", 0, "1\tSID\tabc\n", {}, 1},
      {"digits_without_tab_are_a_plain_line", 0, "12abc\n12\n", {"12abc", "12"}, 0},
      {"numbered_empty_line_moves_ack_only", 0, "4\t\n", {}, 4},
      {"leading_tab_is_a_plain_line", 0, "\t5\n", {"\t5"}, 0},
      {"largest_32_bit_number", 10, "4294967295\tLAST\n", {"LAST"}, 4294967295u},
      {"number_beyond_32_bits_is_skipped", 10, "4294967296\tX\n99999999999999999999\tY\n11\tZ\n", {"Z"}, 11},
      {"inner_cr_is_kept", 0, "1\tA\rB\r\n", {"A\rB"}, 1},
      {"nothing", 9, "", {}, 9},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ack = c.ack_before;
    std::vector<std::string> lines;
    // ack is read and written through the pointer, so a caller can keep one variable across the
    // bodies of successive polls.
    process_gateway_body(c.body.data(), (int)c.body.size(), &ack, collect, &lines);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(ack, c.ack_after);
  }
}

struct OpenCase {
  const char* name;
  std::string body;
  bool ok;
  const char* sid;
  // The offset at which the lines after the SID line begin. "SID", a tab, "abc" and CR LF make 9;
  // without a line end it is the length of the body, 7.
  int rest;
};

TEST(GatewayOpen, Table) {
  // The id is cut to 60 characters, but the rest must still start after the full line of 4 + 70 +
  // 1 = 75 bytes, or the cut-off tail would be read as a line of its own.
  std::string long_sid = "SID\t" + std::string(70, 's') + "\n";
  std::string sid60(60, 's');
  // The row with the embedded zero gives its length of 8 explicitly, since a string built from the
  // literal alone would end at the zero and the parser would never see it.
  const OpenCase cases[] = {
      {"sid_and_further_lines", "SID\tabc\r\n1\tHELLO\n", true, "abc", 9},
      {"sid_alone", "SID\tabc", true, "abc", 7},
      {"sid_cut_to_60", long_sid, true, sid60.c_str(), (int)long_sid.size()},
      {"empty_sid", "SID\t\n1\tX\n", false, "", 0},
      {"no_tab", "SIDabc\n", false, "", 0},
      {"lower_case", "sid\tabc\n", false, "", 0},
      {"not_first", "1\tHELLO\nSID\tabc\n", false, "", 0},
      {"embedded_zero", std::string("SID\ta\0b\n", 8), false, "", 0},
      {"nothing", "", false, "", 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Left unset on purpose of the check below: the rows that fail expect an empty string, so the
    // parser has to write the buffer on failure as well.
    char sid[GATEWAY_SID_SIZE];
    int rest = -1;
    EXPECT_EQ(parse_gateway_open(c.body.data(), (int)c.body.size(), sid, sizeof sid, &rest), c.ok);
    EXPECT_STREQ(sid, c.sid);
    if (c.ok) {
      EXPECT_EQ(rest, c.rest);
    }
  }
}

TEST(GatewayUrl, MethodsJoinTheBaseWithOneSlashAndNeverCut) {
  char url[URL_TEXT_SIZE];
  ASSERT_TRUE(gateway_url_on("http://h/api", "open", url, sizeof url));
  EXPECT_STREQ(url, "http://h/api/open");
  ASSERT_TRUE(gateway_url_on("http://h/api/", "poll?sid=a&ack=3", url, sizeof url));
  EXPECT_STREQ(url, "http://h/api/poll?sid=a&ack=3");
  EXPECT_FALSE(gateway_url_on("", "open", url, sizeof url));
  // With "open" the URL has 299 characters and needs 300 bytes with its zero; with "close" it
  // needs 301. Only the first is expected to fit into URL_TEXT_SIZE.
  std::string base = "http://h/" + std::string(285, 'a') + "/";  // 295 bytes
  EXPECT_TRUE(gateway_url_on(base.c_str(), "open", url, sizeof url));
  EXPECT_FALSE(gateway_url_on(base.c_str(), "close", url, sizeof url));
  // The buffer still held the URL of the call before, so this shows that a refusal empties it and
  // leaves no stale address behind.
  EXPECT_STREQ(url, "");
}

// A total of 0 gives 0 percent and no division, and more bytes than the total stay at 100. The
// result is rounded down: 67108863 of 67108864 is 99, so 100 appears only when everything has
// arrived.
TEST(DownloadPercent, SixtyFourBitArithmetic) {
  struct Case {
    uint64_t bytes, total;
    int percent;
  } cases[] = {
      {0, 0, 0}, {5, 0, 0}, {0, 100, 0}, {50, 100, 50}, {100, 100, 100}, {150, 100, 100},
      // received x 100 passes 32 bits here.
      {30000000, 60000000, 50}, {67108863, 67108864, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(download_percent(c.bytes, c.total), c.percent) << c.bytes << "/" << c.total;
}

}  // namespace
