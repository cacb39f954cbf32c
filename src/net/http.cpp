#include "net/http.h"

#include <cstdio>

#include "app/settings.h"
#include "foundation/text.h"
#include "net/proxy.h"
#include "net/transport.h"

// ---- URLs --------------------------------------------------------------------------

// Bytes that would end the request line or add a header if they reached it.
static bool url_byte_is_clean(unsigned char c) { return c > ' ' && c != 0x7F; }

// "http://" or "https://" in any case: the length to skip, else 0.
static int scheme_length(const char* url) {
  if (text_find_nocase(url, "http://") == url) return 7;
  if (text_find_nocase(url, "https://") == url) return 8;
  return 0;
}

bool split_url(const char* url, UrlParts* parts) {
  parts->host[0] = 0;
  parts->port = 80;
  text_copy(parts->path, "/", sizeof parts->path);
  if (!url) return false;
  for (const unsigned char* p = (const unsigned char*)url; *p; ++p)
    if (!url_byte_is_clean(*p)) return false;

  const char* at = url + scheme_length(url);

  int host_length = 0;
  while (at[host_length] && at[host_length] != '/' && at[host_length] != ':') ++host_length;
  if (host_length == 0 || host_length > (int)sizeof parts->host - 1) return false;
  mem_copy(parts->host, at, host_length);
  parts->host[host_length] = 0;
  at += host_length;

  if (*at == ':') {
    ++at;
    int port = 0;
    int digits = 0;
    while (*at >= '0' && *at <= '9') {
      port = port * 10 + (*at - '0');
      ++at;
      if (++digits > 5) return false;
    }
    if (digits == 0 || port < 1 || port > 65535) return false;
    if (*at && *at != '/') return false;
    parts->port = port;
  }
  if (*at == '/') {
    // A path that does not fit would be a different resource once cut.
    if (text_length(at) > (int)sizeof parts->path - 1) return false;
    text_copy(parts->path, at, sizeof parts->path);
  }
  return true;
}

// ---- Proxies -------------------------------------------------------------------------

HttpProxy http_proxy_from_settings() {
  HttpProxy proxy;
  proxy.type = settings.proxy_type;
  text_copy(proxy.host, settings.proxy_host, sizeof proxy.host);
  proxy.port = settings.proxy_port;
  text_copy(proxy.user, settings.proxy_user, sizeof proxy.user);
  text_copy(proxy.password, settings.proxy_pass, sizeof proxy.password);
  return proxy;
}

HttpProxy http_proxy_from_connection() {
  const ConnectionSettings& c = connection_settings;
  HttpProxy proxy;
  proxy.type = c.proxy_type;
  text_copy(proxy.host, c.proxy_host, sizeof proxy.host);
  proxy.port = c.proxy_port;
  text_copy(proxy.user, c.proxy_user, sizeof proxy.user);
  text_copy(proxy.password, c.proxy_password, sizeof proxy.password);
  return proxy;
}

static bool through_http_proxy(const HttpProxy* proxy) { return proxy && proxy->type == PROXY_HTTP; }

plat_socket http_connect(const HttpProxy* proxy, const UrlParts& parts, int connect_timeout_ms) {
  if (through_http_proxy(proxy))
    return open_connection(proxy->host, proxy->port, PROXY_NONE, "", 0, "", "", connect_timeout_ms);
  if (proxy && (proxy->type == PROXY_SOCKS4 || proxy->type == PROXY_SOCKS5))
    return open_connection(parts.host, parts.port, proxy->type, proxy->host, proxy->port, proxy->user,
                           proxy->password, connect_timeout_ms);
  return open_connection(parts.host, parts.port, PROXY_NONE, "", 0, "", "", connect_timeout_ms);
}

// ---- The request head ------------------------------------------------------------------

int build_request_head(const char* method, const char* url, const UrlParts& parts, const HttpProxy* proxy,
                       bool has_body, int body_length, const char* user_agent, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  // Through an HTTP proxy the target is the whole URL, always as plain
  // http://: the proxy must not be asked for TLS the client does not speak.
  const char* prefix = "";
  const char* target = parts.path;
  if (through_http_proxy(proxy)) {
    prefix = "http://";
    target = url + scheme_length(url);
  }
  char head[HTTP_HEAD_LIMIT + 1];
  int n = snprintf(head, sizeof head,
                   "%s %s%s HTTP/1.0\r\nHost: %s\r\nUser-Agent: Zorvi/%s %s\r\nConnection: close\r\n", method,
                   prefix, target, parts.host, ZORVI_VERSION, user_agent);
  if (n < 0 || n >= (int)sizeof head) return 0;
  if (through_http_proxy(proxy) && proxy->user[0]) {
    char encoded[241];
    proxy_basic_credentials(proxy->user, proxy->password, encoded, sizeof encoded);
    n += snprintf(head + n, sizeof head - n, "Proxy-Authorization: Basic %s\r\n", encoded);
    mem_fill(encoded, 0, sizeof encoded);
    if (n >= (int)sizeof head) {
      mem_fill(head, 0, sizeof head);
      return 0;
    }
  }
  if (has_body) {
    n += snprintf(head + n, sizeof head - n, "Content-Type: text/plain; charset=utf-8\r\nContent-Length: %d\r\n",
                  body_length);
    if (n >= (int)sizeof head) return 0;
  }
  n += snprintf(head + n, sizeof head - n, "\r\n");
  if (n >= (int)sizeof head || n >= size) {
    mem_fill(head, 0, sizeof head);
    return 0;
  }
  mem_copy(out, head, n + 1);
  mem_fill(head, 0, sizeof head);
  return n;
}

// ---- The response head -------------------------------------------------------------------

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a header line "Name: value" when its name matches (without
// regard to case); null otherwise. line is not terminated: end bounds it.
static const char* header_value(const char* line, const char* end, const char* name) {
  int n = text_length(name);
  if (end - line < n + 1) return nullptr;
  for (int i = 0; i < n; i++)
    if (fold_case((unsigned char)line[i]) != fold_case((unsigned char)name[i])) return nullptr;
  if (line[n] != ':') return nullptr;
  const char* value = line + n + 1;
  while (value < end && (*value == ' ' || *value == '\t')) ++value;
  return value;
}

bool parse_http_head(const char* data, int length, HttpHead* head) {
  head->status = 0;
  head->head_length = 0;
  head->content_length = -1;
  head->bad_length = false;
  head->encoded = false;
  if (!data || length <= 0) return false;

  // Status line: "HTTP/" ... one space, then exactly three digits.
  if (length >= 5 && mem_compare(data, "HTTP/", 5) == 0) {
    int i = 5;
    while (i < length && data[i] != ' ' && data[i] != '\r' && data[i] != '\n') ++i;
    if (i + 3 < length + 0 && data[i] == ' ' && is_digit(data[i + 1]) && is_digit(data[i + 2]) &&
        is_digit(data[i + 3]) && (i + 4 == length || !is_digit(data[i + 4]))) {
      int status = (data[i + 1] - '0') * 100 + (data[i + 2] - '0') * 10 + (data[i + 3] - '0');
      if (status >= 100) head->status = status;
    }
  }

  // Header lines up to the first empty one (CR LF CR LF).
  int line_start = 0;
  bool first = true;
  for (int i = 0; i + 1 < length; i++) {
    if (data[i] != '\r' || data[i + 1] != '\n') continue;
    const char* line = data + line_start;
    const char* end = data + i;
    if (!first) {
      if (line == end) {
        head->head_length = i + 2;
        return true;
      }
      if (const char* value = header_value(line, end, "Content-Length")) {
        long long number = 0;
        const char* p = value;
        while (p < end && is_digit(*p) && number <= HTTP_LENGTH_CEILING) number = number * 10 + (*p++ - '0');
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p == value || p != end || number > HTTP_LENGTH_CEILING) {
          head->bad_length = true;
        } else if (head->content_length >= 0 && head->content_length != number) {
          head->bad_length = true;
        } else {
          head->content_length = number;
        }
      } else if (const char* value = header_value(line, end, "Transfer-Encoding")) {
        static const char identity[] = "identity";
        int n = (int)(end - value);
        while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) --n;
        bool is_identity = n == (int)sizeof identity - 1;
        for (int k = 0; is_identity && k < n; k++)
          if (fold_case((unsigned char)value[k]) != (unsigned char)identity[k]) is_identity = false;
        if (!is_identity) head->encoded = true;
      }
    } else if (line == end) {
      // An empty first line: no status line at all.
      head->head_length = i + 2;
      return true;
    }
    first = false;
    line_start = i + 2;
    ++i;
  }
  return false;
}

// ---- One request ---------------------------------------------------------------------------

int http_receive(plat_socket s, char* buffer, int size, uint32_t start, int timeout_ms, const HttpCancel* cancel) {
  for (;;) {
    if (cancel && cancel->stopped && cancel->stopped(cancel->context)) return -1;
    uint32_t spent = platform_tick_ms() - start;
    if (spent >= (uint32_t)timeout_ms) return -1;
    int left = timeout_ms - (int)spent;
    int slice = left < 200 ? left : 200;
    int ready = wait_socket(s, false, slice);
    if (ready < 0) return -1;
    if (ready == 0) continue;
    int n = platform_socket_recv(s, buffer, size);
    if (n == PLAT_WOULD_BLOCK) continue;
    return n < 0 ? -1 : n;
  }
}

// Whether the head can have ended with the bytes from `before` on: an
// empty line among them (CR LF CR LF, which may begin in the three bytes
// before), or an empty first line.
static bool head_may_end(const char* data, int before, int length) {
  if (length >= 2 && data[0] == '\r' && data[1] == '\n') return true;
  int from = before > 3 ? before - 3 : 0;
  for (int i = from; i + 3 < length; i++)
    if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') return true;
  return false;
}

bool post_waiting_for_room(uint32_t message, msg_wparam wparam, msg_lparam lparam, const HttpCancel* stop) {
  uint32_t start = platform_tick_ms();
  while (!platform_post(message, wparam, lparam)) {
    if (stop && stop->stopped && stop->stopped(stop->context)) return false;
    if (platform_tick_ms() - start >= (uint32_t)POST_ROOM_WAIT_MS) return false;
    platform_sleep_ms(5);
  }
  return true;
}

static void empty_result(HttpResult* result) {
  result->status = 0;
  result->body = (char*)mem_alloc(1);
  result->length = 0;
}

void http_result_free(HttpResult* result) {
  if (!result) return;
  mem_free(result->body);
  result->body = nullptr;
  result->length = 0;
}

int http_request(const HttpProxy* proxy, const char* method, const char* url, const char* body,
                 int body_length, int timeout_ms, HttpResult* result, const HttpCancel* cancel) {
  empty_result(result);
  UrlParts parts;
  if (!split_url(url, &parts)) return 0;
  if (!body) body_length = 0;
  if (body_length < 0) return 0;

  char head[HTTP_HEAD_LIMIT + 1];
  int head_length = build_request_head(method, url, parts, proxy, body != nullptr, body_length, "(Windows)", head,
                                       sizeof head);
  if (head_length == 0) return 0;

  plat_socket s = http_connect(proxy, parts, HTTP_CONNECT_TIMEOUT_MS);
  if (s == PLAT_INVALID_SOCKET) {
    mem_fill(head, 0, sizeof head);
    return 0;
  }
  bool sent = send_all(s, head, head_length) && (body_length == 0 || send_all(s, body, body_length));
  mem_fill(head, 0, sizeof head);
  if (!sent) {
    platform_socket_close(s);
    return 0;
  }

  // The whole response, up to the limit; the server closes at its end.
  ByteBuffer response;
  uint32_t start = platform_tick_ms();
  bool closed = false;
  bool complete = false;
  HttpHead parsed;
  char chunk[4096];
  while (response.length <= HTTP_BODY_LIMIT) {
    int n = http_receive(s, chunk, sizeof chunk, start, timeout_ms, cancel);
    if (n <= 0) {
      closed = n == 0;
      break;
    }
    int before = response.length;
    buffer_append(&response, chunk, n);
    // The head is parsed once its end has arrived: parsing the whole
    // response again on every chunk would cost a server that never ends
    // its head the square of what it sends.
    if (!complete && head_may_end(response.data, before, response.length))
      complete = parse_http_head(response.data, response.length, &parsed);
    // With a length we need not wait for a server that keeps the line open.
    if (complete && parsed.content_length >= 0 && response.length - parsed.head_length >= parsed.content_length)
      break;
  }
  platform_socket_close(s);

  if (!complete) parse_http_head(response.data, response.length, &parsed);
  int body_bytes = complete ? response.length - parsed.head_length : 0;
  // A cut or undecodable answer is no answer: a gateway would otherwise
  // dispatch half a line, a picture would be shown broken.
  bool whole = complete && parsed.status != 0 && !parsed.encoded && !parsed.bad_length &&
               response.length <= HTTP_BODY_LIMIT;
  if (whole && parsed.content_length >= 0) {
    if (body_bytes < parsed.content_length) whole = false;
    else body_bytes = (int)parsed.content_length;  // bytes past the length are not the body
  } else if (whole && !closed) {
    whole = false;  // no length and no close: we cannot know the body ended
  }
  if (whole) {
    mem_free(result->body);
    result->body = (char*)mem_alloc(body_bytes + 1);
    mem_copy(result->body, response.data + parsed.head_length, body_bytes);
    result->body[body_bytes] = 0;
    result->length = body_bytes;
    result->status = parsed.status;
  }
  buffer_free(&response);
  return result->status;
}
