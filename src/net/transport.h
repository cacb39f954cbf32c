// The one transport the session talks through: which transport is open (TCP
// or the HTTP gateway), its generation counter, the receive and send
// buffers, the connect thread, and the handling of the network messages
// posted to the UI thread. Received bytes leave here as complete lines for
// the dispatcher; everything above sends with transport_send_line.
//
// Connection settings: the session (or whoever starts a connection) copies
// the Net section of the settings record into `connection_settings` before
// calling start_connection; the connect thread works on a copy taken then.
#pragma once

#include <cstdint>

#include "foundation/text.h"
#include "platform/platform.h"

enum ConnectionMode : int { CONNECTION_AUTO = 0, CONNECTION_TCP = 1, CONNECTION_HTTP = 2 };
enum TransportKind : int { TRANSPORT_NONE = 0, TRANSPORT_TCP = 1, TRANSPORT_GATEWAY = 2 };

// Reasons handed to the session's connection_failed.
enum : int {
  REASON_CONNECT_FAILED = 1,  // no connection could be made, or the gateway poll failed
  REASON_CONNECTION_LOST = 2, // peer closed, receive or send error, refused session request
  REASON_SERVER_CLOSED = 3,
  REASON_GATEWAY_UNKNOWN = 404,
};

// Lines longer than this without an LF are thrown away.
const int RX_LINE_LIMIT = 40000;
const int RX_CHUNK = 8192;

struct ConnectionSettings {
  char server_host[128] = "";
  int server_port = 5190;
  int mode = CONNECTION_AUTO;
  int proxy_type = 0;  // ProxyType of net/proxy.h
  char proxy_host[128] = "";
  int proxy_port = 3128;
  char proxy_user[64] = "";
  char proxy_password[64] = "";
};
extern ConnectionSettings connection_settings;

struct Transport {
  int kind = TRANSPORT_NONE;
  plat_socket socket = PLAT_INVALID_SOCKET;
  int32_t generation = 0;
  bool gateway_tried = false;
  bool registration = false;
  ByteBuffer rx;
  ByteBuffer tx;
  int dispatching = 0;
  int mode = CONNECTION_AUTO;  // the connection mode of the running attempt
  // After an over-long line was thrown away, the bytes up to its LF are its
  // tail and are skipped too.
  bool rx_discarding = false;
  uint32_t rx_resets = 0;  // counts close_transport emptying rx
  bool gateway_started = false;  // gateway threads may run, open or not
};
extern Transport g_transport;

// The calls this module makes upward, to the dispatcher, the session and the
// gateway. They point at those modules' functions; a unit test of the
// transport alone may point them at its own recorders. A null entry is
// skipped (a null gateway_start makes Auto behave as TCP only).
struct TransportLinks {
  void (*dispatch_line)(const char* line, int length);
  void (*transport_ready)();
  void (*connection_failed)(int reason);
  void (*registration_connected)();  // sets the session's registration_mode
  bool (*gateway_start)();
  void (*gateway_close)();
  bool (*gateway_send_line)(const char* line, int length);
};
extern TransportLinks transport_links;
void transport_links_reset();  // back to the real modules

// Stores the window that receives the messages and starts the sockets.
bool network_init(void* main_window);

void start_connection(bool registration);
// Appends the line and an LF to the open transport. 0 when none is open.
int transport_send_line(const char* line);
void flush_tx();
void close_transport();
void stop_transport(bool flush);
void drop_connection(int reason);
// True when the message was one of MSG_CONNECTED..MSG_TRANSPORT_FAILED.
bool on_network_message(uint32_t message, msg_wparam wparam, msg_lparam lparam);
void process_rx();
const char* transport_name();
bool transport_is_open();
// The generation as a worker thread may read it to tag its messages.
int32_t transport_generation();
