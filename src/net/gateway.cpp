#include "net/gateway.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/settings.h"
#include "foundation/clock.h"
#include "net/http.h"
#include "net/transport.h"
#include "platform/platform.h"

namespace {

// Shared between the UI thread and the gateway threads; every field but the
// lock and the event is read and written under the lock. ack is not here:
// each poll thread keeps its own, so a thread left over from an earlier
// session can never move the acknowledgement of the next one.
struct GatewayState {
  PlatformLock* lock = nullptr;
  PlatformEvent* wake = nullptr;
  bool running = false;
  int32_t generation = -1;
  char sid[GATEWAY_SID_SIZE] = "";
  ByteBuffer outgoing;
  // Where and through what the running session talks (its close request too).
  char base[URL_TEXT_SIZE] = "";
  HttpProxy proxy;
  std::atomic<int> threads{0};
};
GatewayState gateway;

// What a thread is started with; it owns and frees its copy.
struct GatewayThread {
  int32_t generation;
  char base[URL_TEXT_SIZE];
  HttpProxy proxy;
  char sid[GATEWAY_SID_SIZE];  // the close thread's
  ByteBuffer leftover;         // the close thread's: lines still queued at close
};

void free_thread_record(GatewayThread* t) {
  mem_fill(&t->proxy, 0, sizeof t->proxy);
  buffer_free(&t->leftover);
  mem_free(t);
}

bool is_current(int32_t generation) {
  platform_lock_enter(gateway.lock);
  bool current = gateway.running && gateway.generation == generation;
  platform_lock_leave(gateway.lock);
  return current;
}

bool stopped(void* context) { return !is_current(((GatewayThread*)context)->generation); }

// Waits on the core's clock (a test moves it), ending early when the
// session is closed. True when the session is still the thread's.
bool pause_while_current(int32_t generation, uint32_t ms) {
  uint32_t start = tick_now();
  while (tick_now() - start < ms) {
    if (!is_current(generation)) return false;
    platform_sleep_ms(20);
  }
  return is_current(generation);
}

// The sid may hold anything the server chose; in a URL only unreserved
// bytes go as they are.
void append_escaped(char* out, int size, const char* text) {
  static const char hex[] = "0123456789ABCDEF";
  int n = text_length(out);
  for (const unsigned char* p = (const unsigned char*)text; *p && n < size - 1; ++p) {
    unsigned char c = *p;
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      out[n++] = (char)c;
    } else {
      if (n + 3 > size - 1) break;
      out[n++] = '%';
      out[n++] = hex[c >> 4];
      out[n++] = hex[c & 15];
    }
  }
  out[n] = 0;
}

// "send?sid=...", "close?sid=..." or "poll?sid=...&ack=N".
bool method_url(const char* base, const char* method, const char* sid, bool with_ack, uint32_t ack, char* out,
                int size) {
  char text[URL_TEXT_SIZE];
  text_copy(text, method, sizeof text);
  text_append(text, "?sid=", sizeof text);
  append_escaped(text, sizeof text, sid);
  if (with_ack) {
    char number[24];
    snprintf(number, sizeof number, "&ack=%u", (unsigned)ack);
    text_append(text, number, sizeof text);
  }
  return gateway_url_on(base, text, out, size);
}

// A large answer (a long roster, the messages kept while the user was
// away) can meet the UI thread's queue full: it waits for room instead of
// losing lines, or the open itself. False when the session ended first.
bool generation_stopped(void* context) { return !is_current(*(const int32_t*)context); }

bool post_while_current(int32_t generation, uint32_t message, msg_lparam lparam) {
  HttpCancel stop{generation_stopped, &generation};
  return post_waiting_for_room(message, (msg_wparam)(uint32_t)generation, lparam, &stop);
}

void post_line(void* context, const char* line, int length) {
  int32_t generation = *(const int32_t*)context;
  char* copy = (char*)mem_alloc(length + 1);
  mem_copy(copy, line, length);
  copy[length] = 0;
  if (!post_while_current(generation, MSG_GATEWAY_LINE, (msg_lparam)copy)) mem_free(copy);
}

void thread_ends(GatewayThread* t) {
  free_thread_record(t);
  gateway.threads.fetch_sub(1);
}

void poll_thread(void* argument) {
  GatewayThread* t = (GatewayThread*)argument;
  const int32_t g = t->generation;
  HttpCancel cancel{stopped, t};
  uint32_t ack = 0;
  char url[URL_TEXT_SIZE];

  HttpResult reply;
  int status = 0;
  if (gateway_url_on(t->base, "open", url, sizeof url))
    status = http_request(&t->proxy, "POST", url, "", 0, GATEWAY_OPEN_TIMEOUT_MS, &reply, &cancel);
  else
    reply = HttpResult{0, (char*)mem_alloc(1), 0};
  char sid[GATEWAY_SID_SIZE] = "";
  int rest = 0;
  bool opened = status == 200 && parse_gateway_open(reply.body, reply.length, sid, sizeof sid, &rest);
  // The sid is stored under the same lock that gateway_close takes: either
  // the close sees it and ends the server's session, or we do it here.
  platform_lock_enter(gateway.lock);
  bool current = gateway.running && gateway.generation == g;
  if (current && opened) text_copy(gateway.sid, sid, sizeof gateway.sid);
  platform_lock_leave(gateway.lock);
  if (!current) {
    http_result_free(&reply);
    if (opened && method_url(t->base, "close", sid, false, 0, url, sizeof url)) {
      http_request(&t->proxy, "POST", url, "", 0, GATEWAY_CLOSE_TIMEOUT_MS, &reply);
      http_result_free(&reply);
    }
    thread_ends(t);
    return;
  }
  if (!opened) {
    http_result_free(&reply);
    post_while_current(g, MSG_CONNECT_FAILED, 2);
    thread_ends(t);
    return;
  }
  post_while_current(g, MSG_CONNECTED, -1);
  int32_t context = g;
  process_gateway_body(reply.body + rest, reply.length - rest, &ack, post_line, &context);
  http_result_free(&reply);

  while (is_current(g)) {
    if (!method_url(t->base, "poll", sid, true, ack, url, sizeof url)) {
      post_while_current(g, MSG_TRANSPORT_FAILED, REASON_CONNECT_FAILED);
      break;
    }
    HttpResult answer;
    status = http_request(&t->proxy, "GET", url, nullptr, 0, GATEWAY_POLL_TIMEOUT_MS, &answer, &cancel);
    if (!is_current(g)) {
      http_result_free(&answer);
      break;
    }
    if (status == 200) {
      process_gateway_body(answer.body, answer.length, &ack, post_line, &context);
      http_result_free(&answer);
      continue;
    }
    http_result_free(&answer);
    if (status == 429) {
      pause_while_current(g, GATEWAY_BUSY_PAUSE_MS);
      continue;
    }
    post_while_current(g, MSG_TRANSPORT_FAILED, status == 404 ? REASON_GATEWAY_UNKNOWN : REASON_CONNECT_FAILED);
    break;
  }
  thread_ends(t);
}

// Posts bytes with up to three tries; a 404 reports the session unknown.
void post_lines(GatewayThread* t, const char* sid, const char* bytes, int length, int tries) {
  const int32_t g = t->generation;
  HttpCancel cancel{stopped, t};
  char url[URL_TEXT_SIZE];
  if (!method_url(t->base, "send", sid, false, 0, url, sizeof url)) return;
  for (int attempt = 1; attempt <= tries; attempt++) {
    HttpResult answer;
    int status = http_request(&t->proxy, "POST", url, bytes, length, GATEWAY_SEND_TIMEOUT_MS, &answer, &cancel);
    http_result_free(&answer);
    if (!is_current(g)) return;
    if (status == 200) return;
    if (status == 404) {
      post_while_current(g, MSG_TRANSPORT_FAILED, REASON_GATEWAY_UNKNOWN);
      return;
    }
    if (attempt == tries) return;  // the keep-alive notices a session that went quiet
    if (!pause_while_current(g, status == 429 ? GATEWAY_SEND_BUSY_PAUSE_MS : GATEWAY_SEND_RETRY_PAUSE_MS)) return;
  }
}

void send_thread(void* argument) {
  GatewayThread* t = (GatewayThread*)argument;
  const int32_t g = t->generation;
  ByteBuffer taken;
  char sid[GATEWAY_SID_SIZE];
  while (is_current(g)) {
    platform_event_wait(gateway.wake, GATEWAY_WAKE_MS);
    // Lines queued before the sid is known wait for it (they cannot be, as
    // the transport queues only once the gateway is open, but nothing is
    // dropped if one day they are).
    platform_lock_enter(gateway.lock);
    bool current = gateway.running && gateway.generation == g;
    if (current && gateway.sid[0] && gateway.outgoing.length > 0) {
      ByteBuffer swap = gateway.outgoing;
      gateway.outgoing = taken;
      taken = swap;
      text_copy(sid, gateway.sid, sizeof sid);
    }
    platform_lock_leave(gateway.lock);
    if (!current) break;
    if (taken.length > 0) post_lines(t, sid, taken.data, taken.length, GATEWAY_SEND_TRIES);
    buffer_clear(&taken);
  }
  buffer_free(&taken);
  thread_ends(t);
}

// Ends the server's side of the session. Lines queued just before the close
// (a QUIT) go first, in one try.
void close_thread(void* argument) {
  GatewayThread* t = (GatewayThread*)argument;
  char url[URL_TEXT_SIZE];
  HttpResult answer;
  if (t->leftover.length > 0 && method_url(t->base, "send", t->sid, false, 0, url, sizeof url)) {
    http_request(&t->proxy, "POST", url, t->leftover.data, t->leftover.length, GATEWAY_CLOSE_TIMEOUT_MS, &answer);
    http_result_free(&answer);
  }
  if (method_url(t->base, "close", t->sid, false, 0, url, sizeof url)) {
    http_request(&t->proxy, "POST", url, "", 0, GATEWAY_CLOSE_TIMEOUT_MS, &answer);
    http_result_free(&answer);
  }
  thread_ends(t);
}

bool start_gateway_thread(PlatformThreadMain main, GatewayThread* t) {
  gateway.threads.fetch_add(1);
  if (platform_start_thread(main, t)) return true;
  gateway.threads.fetch_sub(1);
  free_thread_record(t);
  return false;
}

GatewayThread* new_thread_record(int32_t generation, const char* base, const HttpProxy& proxy) {
  GatewayThread* t = (GatewayThread*)mem_alloc(sizeof(GatewayThread));
  t->generation = generation;
  text_copy(t->base, base, sizeof t->base);
  t->proxy = proxy;
  return t;
}

void wait_at_exit() { gateway_wait_threads(GATEWAY_EXIT_WAIT_MS); }

void ensure_sync_objects() {
  if (!gateway.lock) {
    gateway.lock = platform_lock_create();
    // A program that ends right after signing out would otherwise cut the
    // close request (and a QUIT still queued) off mid-way.
    atexit(wait_at_exit);
  }
  if (!gateway.wake) gateway.wake = platform_event_create();
}

}  // namespace

// ---- URLs ------------------------------------------------------------------------------

bool gateway_url_on(const char* base, const char* method, char* out, int size) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  if (size > URL_TEXT_SIZE) size = URL_TEXT_SIZE;
  int base_length = text_length(base);
  bool slash = base_length > 0 && base[base_length - 1] == '/';
  int total = base_length + (slash ? 0 : 1) + text_length(method);
  // A cut URL would name another resource.
  if (base_length == 0 || total > size - 1) return false;
  text_copy(out, base, size);
  if (!slash) text_append(out, "/", size);
  text_append(out, method, size);
  return true;
}

bool gateway_url(const char* method, char* out, int size) {
  const char* base = settings.gateway[0] ? settings.gateway : default_gateway_url();
  return gateway_url_on(base, method, out, size);
}

// ---- Bodies ------------------------------------------------------------------------------

void process_gateway_body(const char* body, int length, uint32_t* ack, GatewayLineSink emit, void* context) {
  if (!body || length <= 0) return;
  int start = 0;
  while (start < length) {
    int end = start;
    while (end < length && body[end] != '\n') ++end;
    const char* line = body + start;
    int n = end - start;
    start = end + 1;
    if (n > 0 && line[n - 1] == '\r') --n;
    if (n == 0) continue;

    int digits = 0;
    while (digits < n && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > 0 && digits < n && line[digits] == '\t') {
      uint64_t number = 0;
      bool fits = true;
      for (int i = 0; i < digits; i++) {
        number = number * 10 + (uint64_t)(line[i] - '0');
        if (number > 0xFFFFFFFFull) {
          fits = false;
          break;
        }
      }
      if (!fits || number <= *ack) continue;
      *ack = (uint32_t)number;
      line += digits + 1;
      n -= digits + 1;
      if (n == 0) continue;
    }
    if (n >= 4 && mem_compare(line, "SID\t", 4) == 0) continue;
    emit(context, line, n);
  }
}

bool parse_gateway_open(const char* body, int length, char* sid, int sid_size, int* rest) {
  sid[0] = 0;
  *rest = 0;
  if (!body || length < 4 || mem_compare(body, "SID\t", 4) != 0) return false;
  int end = 4;
  while (end < length && body[end] != '\r' && body[end] != '\n') ++end;
  int n = end - 4;
  if (n > GATEWAY_SID_SIZE - 1) n = GATEWAY_SID_SIZE - 1;
  if (n > sid_size - 1) n = sid_size - 1;
  mem_copy(sid, body + 4, n);
  sid[n] = 0;
  // An empty identifier cannot name a session.
  if (n == 0 || text_length(sid) != n) {
    sid[0] = 0;
    return false;
  }
  while (end < length && body[end] != '\n') ++end;
  *rest = end < length ? end + 1 : length;
  return true;
}

// ---- The session ----------------------------------------------------------------------------

bool gateway_start() {
  ensure_sync_objects();
  if (!gateway.lock || !gateway.wake) return false;
  int32_t generation = transport_generation();
  char base[URL_TEXT_SIZE];
  text_copy(base, settings.gateway[0] ? settings.gateway : default_gateway_url(), sizeof base);
  HttpProxy proxy = http_proxy_from_connection();

  platform_lock_enter(gateway.lock);
  gateway.running = true;
  gateway.generation = generation;
  gateway.sid[0] = 0;
  buffer_clear(&gateway.outgoing);
  text_copy(gateway.base, base, sizeof gateway.base);
  gateway.proxy = proxy;
  platform_lock_leave(gateway.lock);

  bool started = start_gateway_thread(poll_thread, new_thread_record(generation, base, proxy)) &&
                 start_gateway_thread(send_thread, new_thread_record(generation, base, proxy));
  mem_fill(&proxy, 0, sizeof proxy);
  if (!started) {
    platform_lock_enter(gateway.lock);
    gateway.running = false;
    gateway.generation = -1;
    platform_lock_leave(gateway.lock);
    platform_event_set(gateway.wake);
  }
  return started;
}

bool gateway_send_line(const char* line, int length) {
  if (!gateway.lock) return false;
  platform_lock_enter(gateway.lock);
  bool running = gateway.running;
  if (running) {
    buffer_append(&gateway.outgoing, line, length);
    buffer_append(&gateway.outgoing, "\n", 1);
  }
  platform_lock_leave(gateway.lock);
  if (running) platform_event_set(gateway.wake);
  return running;
}

void gateway_close() {
  if (!gateway.lock) return;
  GatewayThread* closer = nullptr;
  platform_lock_enter(gateway.lock);
  if (gateway.sid[0]) {
    closer = new_thread_record(-1, gateway.base, gateway.proxy);
    text_copy(closer->sid, gateway.sid, sizeof closer->sid);
    if (gateway.outgoing.length > 0)
      buffer_append(&closer->leftover, gateway.outgoing.data, gateway.outgoing.length);
  }
  gateway.sid[0] = 0;
  gateway.running = false;
  gateway.generation = -1;
  buffer_clear(&gateway.outgoing);
  mem_fill(&gateway.proxy, 0, sizeof gateway.proxy);
  platform_lock_leave(gateway.lock);
  platform_event_set(gateway.wake);
  if (closer) start_gateway_thread(close_thread, closer);
}

int gateway_threads_alive() { return gateway.threads.load(); }

bool gateway_wait_threads(int timeout_ms) {
  uint32_t start = platform_tick_ms();
  while (gateway.threads.load() > 0) {
    if (platform_tick_ms() - start >= (uint32_t)timeout_ms) return false;
    platform_sleep_ms(10);
  }
  return true;
}

int32_t gateway_generation() {
  if (!gateway.lock) return -1;
  platform_lock_enter(gateway.lock);
  int32_t generation = gateway.generation;
  platform_lock_leave(gateway.lock);
  return generation;
}
