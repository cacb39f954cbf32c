// Helpers of the platform tests in both builds: a fresh temporary folder
// per test and the far end of a loopback connection, made with the
// system's own socket calls so that the backend under test is only on the
// client side.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

// The test process, to keep names of concurrent runs apart.
unsigned long test_process_id();
// A new empty folder, written with "\" separators as the core writes them.
std::string make_temp_folder(const char* tag);
// Writes bytes into a file through the backend under test.
bool put_file(const std::string& path, const std::string& bytes);
std::string get_file(const std::string& path);

// A listening socket on 127.0.0.1 with an ephemeral port.
struct Listener {
  intptr_t socket = -1;
  int port = 0;
};
bool listener_open(Listener* listener);
// Blocking accept, bounded by timeout_ms; -1 on failure.
intptr_t listener_accept(Listener* listener, int timeout_ms);
void listener_close(Listener* listener);
// Blocking helpers on a peer socket.
bool peer_send(intptr_t peer, const std::string& bytes);
// Reads what arrives until limit bytes, end of stream (*ended) or
// timeout_ms without data.
std::string peer_read(intptr_t peer, int limit, int timeout_ms, bool* ended = nullptr);
void peer_close(intptr_t peer);
// Closes with a reset instead of an orderly end of stream.
void peer_reset(intptr_t peer);
// A port on 127.0.0.1 where nothing listens.
int closed_port();
// Initialises the system's sockets for the peer helpers.
void peer_init();
