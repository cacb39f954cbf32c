// The HTTP gateway session: the same protocol lines carried in posted and
// long-polled HTTP requests. Owns the gateway state (running flag, the
// generation it belongs to, `sid`, the outgoing buffer under the lock and
// the wake event) and its poll, send and close threads. The transport calls
// gateway_start, gateway_send_line and gateway_close on the UI thread;
// everything the threads learn reaches the UI thread as posted messages
// carrying the generation.
#pragma once

#include <cstdint>

#include "foundation/text.h"

const int GATEWAY_SID_SIZE = 61;  // at most 60 bytes
const int GATEWAY_OPEN_TIMEOUT_MS = 20000;
const int GATEWAY_POLL_TIMEOUT_MS = 40000;
const int GATEWAY_SEND_TIMEOUT_MS = 20000;
const int GATEWAY_CLOSE_TIMEOUT_MS = 5000;
const int GATEWAY_BUSY_PAUSE_MS = 2000;      // after a poll answered 429
const int GATEWAY_SEND_BUSY_PAUSE_MS = 3000; // after a send answered 429
const int GATEWAY_SEND_RETRY_PAUSE_MS = 1000;
const int GATEWAY_SEND_TRIES = 3;
const int GATEWAY_WAKE_MS = 5000;

// The URL of a gateway method: the Gateway setting, or the default gateway
// URL when it is empty, with a "/" before the method. False (out empty) when
// it does not fit in size (at most URL_TEXT_SIZE is used). UI thread: it
// reads the settings record.
bool gateway_url(const char* method, char* out, int size);
// The same on a given base (what the threads use: a copy taken at start).
bool gateway_url_on(const char* base, const char* method, char* out, int size);

// The body rule, pure: splits at LF, drops a final CR and empty lines. A
// line "<digits>TAB<rest>" is numbered: a number not above *ack is a repeat
// and skipped, otherwise *ack takes it and <rest> is the protocol line. A
// "SID" TAB line is not passed on; every other line goes to emit as it is.
// A number too large for 32 bits is not a valid sequence number: the line
// is skipped and ack kept.
typedef void (*GatewayLineSink)(void* context, const char* line, int length);
void process_gateway_body(const char* body, int length, uint32_t* ack, GatewayLineSink emit, void* context);
// The open reply: true when it begins "SID" TAB; sid gets the identifier up
// to CR, LF or the end (at most 60 bytes), *rest the offset after its line.
bool parse_gateway_open(const char* body, int length, char* sid, int sid_size, int* rest);

// Starts a session for the current transport generation, with the gateway
// URL of the settings and the proxy of the running attempt
// (connection_settings), both copied now. False when its threads could not
// be started.
bool gateway_start();
// Queues one line (an LF is added) for the send thread. False when the
// gateway is not running.
bool gateway_send_line(const char* line, int length);
// Stops the session: starts the close request when a sid is known, then
// empties sid, clears running, sets the generation to -1 and wakes the send
// thread. Its threads end on their own within a fraction of a second.
void gateway_close();

// Waits (real time, at most timeout_ms) until every gateway thread has
// ended, so that the close request of a sign-out is on the wire before the
// process goes. Runs by itself at exit; true when none is left.
bool gateway_wait_threads(int timeout_ms);
const int GATEWAY_EXIT_WAIT_MS = 2000;

// For tests and diagnostics: gateway threads still alive (poll, send, close).
int gateway_threads_alive();
// The generation the gateway belongs to, -1 when stopped.
int32_t gateway_generation();
