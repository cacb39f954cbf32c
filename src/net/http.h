// The small HTTP client under the gateway, the one-shot requests and the
// downloads: URL splitting, the request head, the response head parser (a
// pure function, fuzzed) and one blocking request on a worker thread.
// HTTP/1.0 only, one request per connection, "Connection: close", no TLS:
// an "https://" URL is fetched as plain HTTP (port 80 unless it names one).
#pragma once

#include <cstdint>

#include "platform/platform.h"

const int URL_TEXT_SIZE = 300;
const int HTTP_BODY_LIMIT = 4194304;    // a longer response is refused
const int HTTP_HEAD_LIMIT = 1400;       // the request head we build
const int HTTP_CONNECT_TIMEOUT_MS = 10000;
// A Content-Length above this is not a length we take seriously.
const long long HTTP_LENGTH_CEILING = 1LL << 50;

struct UrlParts {
  char host[128];  // at most 127 bytes
  int port;        // 80 unless the URL names one
  char path[512];  // at most 511 bytes; "/" when the URL has none
};
// False when the URL has no host (or a port that is not 1-65535).
bool split_url(const char* url, UrlParts* parts);

// The proxy a request goes through, copied on the UI thread before the
// worker starts (a worker never reads the settings records).
struct HttpProxy {
  int type = 0;  // ProxyType of net/proxy.h
  char host[128] = "";
  int port = 0;
  char user[64] = "";
  char password[64] = "";
};
HttpProxy http_proxy_from_settings();    // the Net settings (one-shot jobs)
HttpProxy http_proxy_from_connection();  // the running attempt's (gateway)

// The request head exactly as sent. With an HTTP proxy the target is the
// whole URL, otherwise the path; a proxy user adds Basic authorisation.
// has_body adds the content headers (length body_length). user_agent is the
// text after "Zorvi/<version> ". Returns the length, 0 when it does not fit.
int build_request_head(const char* method, const char* url, const UrlParts& parts, const HttpProxy* proxy,
                       bool has_body, int body_length, const char* user_agent, char* out, int size);

// What the head of a response says. Pure: works on any bytes.
struct HttpHead {
  int status;          // 100-999, or 0 when there is no valid status line
  int head_length;     // bytes up to and including the empty line; 0 while incomplete
  long long content_length;  // -1 when absent
  bool bad_length;     // a Content-Length that is not a plain number, or two that differ
  bool encoded;        // a Transfer-Encoding other than identity (HTTP/1.0 has none)
};
// Parses data[0..length). Returns true when the head is complete (an empty
// line was found); status is filled as soon as the status line is there.
bool parse_http_head(const char* data, int length, HttpHead* head);

// Stops a blocking request early (the gateway after its session closed).
// Checked between waits of at most 200 ms.
struct HttpCancel {
  bool (*stopped)(void* context);
  void* context;
};

// Posts to the UI thread from a worker, waiting for room while its queue is
// full (Windows holds 10 000 messages) until stop says so or 30 s pass
// without room (its window is gone: nobody is left to read). False when it
// was not posted; the caller then frees what lparam owns.
const int POST_ROOM_WAIT_MS = 30000;
bool post_waiting_for_room(uint32_t message, msg_wparam wparam, msg_lparam lparam, const HttpCancel* stop = nullptr);

struct HttpResult {
  int status;   // the HTTP status; 0 when no complete response could be read
  char* body;   // mem_alloc'd, zero-terminated (empty when none); mem_free
  int length;
};
// One request: method "GET" or "POST"; a null body sends no body, an empty
// non-null one still sends the content headers with length 0. A response
// that is cut short of its Content-Length, longer than HTTP_BODY_LIMIT or
// in a transfer encoding gives status 0 and no body.
int http_request(const HttpProxy* proxy, const char* method, const char* url, const char* body,
                 int body_length, int timeout_ms, HttpResult* result, const HttpCancel* cancel = nullptr);
void http_result_free(HttpResult* result);

// One receive within a deadline that began at start (platform ticks),
// waiting in slices so that a cancel is noticed: the byte count, 0 when the
// peer closed, -1 on time-out, error or cancel.
int http_receive(plat_socket s, char* buffer, int size, uint32_t start, int timeout_ms, const HttpCancel* cancel);

// A connected socket for the URL's host (through the proxy as its type
// says: an HTTP proxy is connected to directly). PLAT_INVALID_SOCKET on
// failure.
plat_socket http_connect(const HttpProxy* proxy, const UrlParts& parts, int connect_timeout_ms);
