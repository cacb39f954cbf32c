/*
 * Runs the one connection to the server: opens it over TCP or the gateway, queues outgoing bytes,
 * cuts the incoming stream into lines for the dispatcher, and closes it. The state lives in
 * g_transport; the connect thread does not touch it but posts messages, which on_network_message
 * turns into state changes. Connect, line and failure messages carry the generation of their
 * attempt. start_connection, stop_transport and drop_connection raise that number, so a late
 * message no longer matches and changes nothing.
 */
#include "net/transport.h"

#include <cstring>

#include "net/gateway.h"
#include "net/proxy.h"
#include "protocol/dispatcher.h"
#include "protocol/session.h"

ConnectionSettings connection_settings;
Transport g_transport;

static void mark_registration_connection() { session.registration_mode = true; }

static const TransportLinks REAL_LINKS = {
    dispatch_line,      transport_ready, connection_failed, mark_registration_connection,
    gateway_start,      gateway_close,   gateway_send_line,
};

// Calls to the dispatcher, the session and the gateway go through this replaceable table; an entry
// may be null, and its call is then skipped.
TransportLinks transport_links = REAL_LINKS;

void transport_links_reset() { transport_links = REAL_LINKS; }

int32_t transport_generation() { return __atomic_load_n(&g_transport.generation, __ATOMIC_ACQUIRE); }

static void bump_generation() {
  int32_t next = (int32_t)((uint32_t)g_transport.generation + 1);  // wraps, never overflows
  __atomic_store_n(&g_transport.generation, next, __ATOMIC_RELEASE);
}

bool network_init(void* main_window) {
  platform_set_target(main_window);
  return platform_net_init();
}

// ---- Connect thread ----------------------------------------------------------

struct ConnectJob {
  int32_t generation;
  char server_host[128];
  int server_port;
  int proxy_type;
  char proxy_host[128];
  int proxy_port;
  char proxy_user[64];
  char proxy_password[64];
};

static void free_job(ConnectJob* job) {
  mem_fill(job->proxy_password, 0, sizeof job->proxy_password);
  mem_free(job);
}

// Posts one message per attempt. A posted socket belongs to the receiver; if the post fails,
// nobody else knows the handle, so it is closed here.
static void connect_thread(void* argument) {
  ConnectJob* job = (ConnectJob*)argument;
  plat_socket s = open_connection(job->server_host, job->server_port, job->proxy_type,
                                  job->proxy_host, job->proxy_port, job->proxy_user,
                                  job->proxy_password, CONNECT_TIMEOUT_MS);
  if (s == PLAT_INVALID_SOCKET) {
    platform_post(MSG_CONNECT_FAILED, (msg_wparam)(uint32_t)job->generation, 1);
  } else if (!platform_post(MSG_CONNECTED, (msg_wparam)(uint32_t)job->generation, (msg_lparam)s)) {
    platform_socket_close(s);
  }
  free_job(job);
}

static bool start_gateway_attempt() {
  g_transport.gateway_tried = true;
  g_transport.gateway_started = transport_links.gateway_start && transport_links.gateway_start();
  return g_transport.gateway_started;
}

// The stop comes first because it empties the old connection's buffers and makes its messages
// stale. mode is copied so that on_connect_failed decides by the mode in force at the start.
void start_connection(bool registration) {
  stop_transport(false);
  bump_generation();
  g_transport.gateway_tried = false;
  g_transport.registration = registration;
  g_transport.mode = connection_settings.mode;
  int32_t generation = g_transport.generation;

  if (g_transport.mode == CONNECTION_HTTP) {
    if (!start_gateway_attempt()) platform_post(MSG_CONNECT_FAILED, (msg_wparam)(uint32_t)generation, 2);
    return;
  }
  // The thread works from its own copy, so the settings may change while it connects.
  ConnectJob* job = (ConnectJob*)mem_alloc(sizeof(ConnectJob));
  job->generation = generation;
  text_copy(job->server_host, connection_settings.server_host, sizeof job->server_host);
  job->server_port = connection_settings.server_port;
  job->proxy_type = connection_settings.proxy_type;
  text_copy(job->proxy_host, connection_settings.proxy_host, sizeof job->proxy_host);
  job->proxy_port = connection_settings.proxy_port;
  text_copy(job->proxy_user, connection_settings.proxy_user, sizeof job->proxy_user);
  text_copy(job->proxy_password, connection_settings.proxy_password, sizeof job->proxy_password);
  if (!platform_start_thread(connect_thread, job)) {
    free_job(job);
    platform_post(MSG_CONNECT_FAILED, (msg_wparam)(uint32_t)generation, 1);
  }
}

// ---- Sending -------------------------------------------------------------------

void flush_tx() {
  Transport& t = g_transport;
  if (t.kind != TRANSPORT_TCP) return;
  while (t.tx.length > 0) {
    int n = platform_socket_send(t.socket, t.tx.data, t.tx.length);
    if (n > 0) {
      buffer_consume(&t.tx, n);
      continue;
    }
    if (n == PLAT_WOULD_BLOCK || n == 0) return;  // FD_WRITE brings us back
    // Reported as a message: this may run inside the dispatcher, which must
    // not see the transport vanish under it.
    platform_post(MSG_TRANSPORT_FAILED, (msg_wparam)(uint32_t)t.generation, REASON_CONNECTION_LOST);
    return;
  }
}

// For TCP a 1 means queued: bytes the socket has no room for wait in tx. The newline is added for
// TCP, while the gateway gets the line without one.
int transport_send_line(const char* line) {
  Transport& t = g_transport;
  int length = text_length(line);
  if (t.kind == TRANSPORT_TCP) {
    buffer_append(&t.tx, line, length);
    buffer_append(&t.tx, "\n", 1);
    flush_tx();
    return 1;
  }
  if (t.kind == TRANSPORT_GATEWAY) {
    if (!transport_links.gateway_send_line) return 0;
    return transport_links.gateway_send_line(line, length) ? 1 : 0;
  }
  return 0;
}

// ---- Closing ---------------------------------------------------------------------

static void reset_buffers() {
  buffer_clear(&g_transport.rx);
  buffer_clear(&g_transport.tx);
  g_transport.rx_discarding = false;
  ++g_transport.rx_resets;
}

// Can be called again when nothing is open. It leaves the generation alone, so callers bump it
// too; otherwise queued messages of this connection would still count as current.
void close_transport() {
  Transport& t = g_transport;
  if (t.socket != PLAT_INVALID_SOCKET) {
    platform_socket_unwatch(t.socket);
    platform_socket_close(t.socket);
    t.socket = PLAT_INVALID_SOCKET;
  }
  // A gateway still opening has kind 0 but running threads: they stop too.
  if ((t.kind == TRANSPORT_GATEWAY || t.gateway_started) && transport_links.gateway_close)
    transport_links.gateway_close();
  t.gateway_started = false;
  t.kind = TRANSPORT_NONE;
  reset_buffers();
}

// A wanted close: connection_failed is not called. With flush one send is tried without waiting,
// and whatever the socket does not take is lost when the buffers are cleared.
void stop_transport(bool flush) {
  Transport& t = g_transport;
  if (flush && t.kind == TRANSPORT_TCP) {
    if (t.tx.length > 0) platform_socket_send(t.socket, t.tx.data, t.tx.length);
    platform_socket_shutdown_send(t.socket);
  }
  bump_generation();
  close_transport();
}

// The report comes last, so a handler that starts a new connection finds the old one closed and
// its messages stale.
void drop_connection(int reason) {
  close_transport();
  bump_generation();
  if (transport_links.connection_failed) transport_links.connection_failed(reason);
}

// ---- Receiving -------------------------------------------------------------------

void process_rx() {
  Transport& t = g_transport;
  if (t.dispatching) return;  // the outer call continues the work
  t.dispatching = 1;
  // Lines stay in rx during the loop and are removed together at the end. In "abc\r\nde" the
  // newline is at 4, so the line has 4 bytes, 3 without the '\r'; consumed becomes 5 and "de"
  // waits for more data.
  int start = 0;
  int consumed = 0;
  for (;;) {
    if (start >= t.rx.length) break;
    const char* newline = (const char*)memchr(t.rx.data + start, '\n', t.rx.length - start);
    if (!newline) break;
    int end = (int)(newline - t.rx.data);
    int line_start = start;
    start = end + 1;
    consumed = start;
    if (t.rx_discarding) {
      t.rx_discarding = false;  // the tail of a thrown-away line ends here
      continue;
    }
    int length = end - line_start;
    if (length > 0 && t.rx.data[end - 1] == '\r') --length;
    if (length == 0) continue;
    // The dispatcher gets a copy because during its run the connection may be closed, which clears
    // rx, or new bytes may be appended, which can move the data.
    char* line = (char*)mem_alloc(length + 1);
    mem_copy(line, t.rx.data + line_start, length);
    line[length] = 0;
    int32_t generation = t.generation;
    uint32_t resets = t.rx_resets;
    if (transport_links.dispatch_line) transport_links.dispatch_line(line, length);
    mem_free(line);
    if (t.generation != generation || t.rx_resets != resets) {
      // The dispatcher closed or restarted the connection: what was left of
      // the old stream is gone; bytes now in rx belong to a new connection.
      consumed = t.rx_resets != resets ? 0 : t.rx.length;
      break;
    }
  }
  if (consumed > t.rx.length) consumed = t.rx.length;
  buffer_consume(&t.rx, consumed);
  // A partial line past the limit is dropped, and the flag makes the loop skip its remaining bytes
  // up to the next newline; otherwise the tail would be dispatched as a line of its own.
  if (t.rx.length > RX_LINE_LIMIT && !memchr(t.rx.data, '\n', t.rx.length)) {
    buffer_clear(&t.rx);
    t.rx_discarding = true;
  }
  t.dispatching = 0;
}

static void receive_chunk_into_rx(int* result) {
  char chunk[RX_CHUNK];
  int n = platform_socket_recv(g_transport.socket, chunk, sizeof chunk);
  if (n > 0) buffer_append(&g_transport.rx, chunk, n);
  *result = n;
}

static void on_socket_event(plat_socket s, int event) {
  Transport& t = g_transport;
  if (t.kind != TRANSPORT_TCP || s != t.socket) return;
  if (event & SOCKET_EV_READ) {
    int n = 0;
    receive_chunk_into_rx(&n);
    if (n > 0) {
      process_rx();
    } else if (n != PLAT_WOULD_BLOCK) {  // 0: the peer closed; -1: an error
      drop_connection(REASON_CONNECTION_LOST);
      return;
    }
  }
  if (event & SOCKET_EV_WRITE) {
    if (t.kind != TRANSPORT_TCP || s != t.socket) return;
    flush_tx();
  }
  if (event & SOCKET_EV_CLOSE) {
    if (t.kind != TRANSPORT_TCP || s != t.socket) return;
    // The server may send its last lines and close at once, so what is still in the socket is read
    // and dispatched before the drop. The generation is compared as well as the socket because a
    // new connection can get the old handle's value.
    int32_t generation = t.generation;
    for (;;) {
      int n = 0;
      receive_chunk_into_rx(&n);
      if (n <= 0) break;
    }
    process_rx();
    if (t.kind == TRANSPORT_TCP && t.socket == s && t.generation == generation)
      drop_connection(REASON_SERVER_CLOSED);
  }
}

// ---- Messages --------------------------------------------------------------------

static bool is_current(msg_wparam generation) { return (int32_t)(uint32_t)generation == g_transport.generation; }

static void on_connected(msg_wparam generation, msg_lparam socket_or_gateway) {
  Transport& t = g_transport;
  if (!is_current(generation)) {
    // A worker finished after the user closed or restarted: its socket is
    // nobody's.
    if (socket_or_gateway != -1) platform_socket_close((plat_socket)socket_or_gateway);
    return;
  }
  if (socket_or_gateway == -1) {
    t.kind = TRANSPORT_GATEWAY;
  } else {
    t.socket = (plat_socket)socket_or_gateway;
    t.kind = TRANSPORT_TCP;
    if (!platform_socket_watch(t.socket)) {
      // Without notifications the connection could neither read nor write.
      drop_connection(REASON_CONNECT_FAILED);
      return;
    }
  }
  reset_buffers();
  // The registration mark is set before transport_ready runs, so whatever that starts already sees
  // it.
  if (t.registration && transport_links.registration_connected) transport_links.registration_connected();
  if (transport_links.transport_ready) transport_links.transport_ready();
}

// In automatic mode the first failure, that of TCP, starts the gateway under the same generation;
// a second failure finds gateway_tried set and ends the attempt.
static void on_connect_failed(msg_wparam generation) {
  Transport& t = g_transport;
  if (!is_current(generation)) return;
  if (t.mode != CONNECTION_AUTO || t.gateway_tried) {
    drop_connection(REASON_CONNECT_FAILED);
    return;
  }
  if (!start_gateway_attempt()) drop_connection(REASON_CONNECT_FAILED);
}

// Owns the copied line and frees it on every path, stale messages included.
static void on_gateway_line(msg_wparam generation, msg_lparam copy) {
  Transport& t = g_transport;
  char* line = (char*)copy;
  if (is_current(generation) && t.kind == TRANSPORT_GATEWAY && line) {
    ++t.dispatching;
    if (transport_links.dispatch_line) transport_links.dispatch_line(line, text_length(line));
    --t.dispatching;
  }
  mem_free(line);
}

// True means the message was one of these, even if it was stale and had no effect; false leaves it
// to the caller.
bool on_network_message(uint32_t message, msg_wparam wparam, msg_lparam lparam) {
  switch (message) {
    case MSG_CONNECTED: on_connected(wparam, lparam); return true;
    case MSG_CONNECT_FAILED: on_connect_failed(wparam); return true;
    case MSG_SOCKET: on_socket_event((plat_socket)wparam, (int)(lparam & 0xFFFF)); return true;
    case MSG_GATEWAY_LINE: on_gateway_line(wparam, lparam); return true;
    case MSG_TRANSPORT_FAILED:
      if (is_current(wparam)) drop_connection((int)lparam);
      return true;
    default: return false;
  }
}

const char* transport_name() {
  switch (g_transport.kind) {
    case TRANSPORT_TCP: return "TCP";
    case TRANSPORT_GATEWAY: return "HTTP";
    default: return "-";
  }
}

// Stays false while a gateway is still opening, since kind is set when MSG_CONNECTED arrives.
bool transport_is_open() { return g_transport.kind != TRANSPORT_NONE; }
