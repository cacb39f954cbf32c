/*
 * Plays the remote side of a TCP connection on the loopback address and makes the scratch folders
 * and files that tests work in. A test opens a listener, lets the client code connect to its port,
 * takes the far end with listener_accept and then drives that socket through the peer functions.
 * Each accepted peer has to be closed by the test, apart from the listener. Sockets travel as
 * intptr_t with -1 for none, which lets both builds share the same bodies above a few small
 * platform branches. The only state kept between calls is the folder counter.
 */
#include "test_support.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
// Lets the getsockname call below compile in both builds; Winsock takes the length as a plain int.
typedef int socklen_t;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

std::atomic<int> folder_counter{0};

#ifdef _WIN32
void close_raw(intptr_t s) { closesocket((SOCKET)s); }
// Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. A closed
// connection also counts as readable, and the recv that follows then reports the end.
bool wait_readable(intptr_t s, int timeout_ms) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET((SOCKET)s, &ready);
  timeval limit = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  return select(0, &ready, nullptr, nullptr, &limit) == 1;
}
#else
void close_raw(intptr_t s) { close((int)s); }
bool wait_readable(intptr_t s, int timeout_ms) {
  pollfd p = {(int)s, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}
#endif

}  // namespace

// Winsock counts its start-ups, so listener_open can call this every time.
void peer_init() {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
#endif
}

unsigned long test_process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return (unsigned long)getpid();
#endif
}

// The process id separates concurrent runs, the counter separates calls within one run, and the
// tick count guards against a process id that is used again later.
std::string make_temp_folder(const char* tag) {
  char base[512];
#ifdef _WIN32
  GetTempPathA(sizeof base, base);
  size_t n = strlen(base);
  // GetTempPathA ends its result with a backslash; without this step the joined path would hold
  // two.
  if (n && base[n - 1] == '\\') base[n - 1] = 0;
  unsigned long process = GetCurrentProcessId();
#else
  const char* tmp = getenv("TMPDIR");
  snprintf(base, sizeof base, "%s", tmp && *tmp ? tmp : "/tmp");
  unsigned long process = (unsigned long)getpid();
#endif
  char folder[700];
  snprintf(folder, sizeof folder, "%s\\zorvi-%s-%lu-%d-%u", base, tag, process, folder_counter++,
           (unsigned)platform_tick_ms());
  platform_make_dir(folder);
  return folder;
}

bool put_file(const std::string& path, const std::string& bytes) {
  PlatformFile* file = platform_file_open(path.c_str(), "wb");
  if (!file) return false;
  // For empty content the result of the write is not looked at: opening with "wb" has already made
  // the empty file.
  bool ok = platform_file_write(file, bytes.data(), (int)bytes.size()) == (int)bytes.size() || bytes.empty();
  platform_file_close(file);
  return ok;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string get_file(const std::string& path) {
  std::string bytes;
  PlatformFile* file = platform_file_open(path.c_str(), "rb");
  if (!file) return bytes;
  char chunk[4096];
  int n;
  while ((n = platform_file_read(file, chunk, sizeof chunk)) > 0) bytes.append(chunk, (size_t)n);
  platform_file_close(file);
  return bytes;
}

bool listener_open(Listener* listener) {
  peer_init();
  intptr_t s = (intptr_t)socket(AF_INET, SOCK_STREAM, 0);
  // INVALID_SOCKET has all bits set and so becomes -1 here; one comparison serves both systems.
  if (s < 0) return false;
  sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(0x7F000001);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  at.sin_port = 0;
  socklen_t length = sizeof at;
  if (bind(s, (sockaddr*)&at, sizeof at) != 0 || listen(s, 8) != 0 ||
      getsockname(s, (sockaddr*)&at, &length) != 0) {
    close_raw(s);
    return false;
  }
  listener->socket = s;
  listener->port = ntohs(at.sin_port);
  return true;
}

intptr_t listener_accept(Listener* listener, int timeout_ms) {
  if (!wait_readable(listener->socket, timeout_ms)) return -1;
  intptr_t peer = (intptr_t)accept(listener->socket, nullptr, nullptr);
  return peer < 0 ? -1 : peer;
}

void listener_close(Listener* listener) {
  if (listener->socket >= 0) close_raw(listener->socket);
  // Marks the listener as closed, so a second call does nothing.
  listener->socket = -1;
}

// send may accept only part of the bytes, so the loop goes on from where it stopped.
bool peer_send(intptr_t peer, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = (int)send(peer, bytes.data() + sent, (int)(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += (size_t)n;
  }
  return true;
}

// The timeout restarts with each wait and does not bound the whole call. No more than limit bytes
// are taken, so the rest stays for the next call. Reaching the limit or timing out leaves *ended
// false; a receive error sets it just like an orderly end.
std::string peer_read(intptr_t peer, int limit, int timeout_ms, bool* ended) {
  std::string bytes;
  if (ended) *ended = false;
  char chunk[65536];
  while ((int)bytes.size() < limit && wait_readable(peer, timeout_ms)) {
    int want = limit - (int)bytes.size();
    int n = (int)recv(peer, chunk, want < (int)sizeof chunk ? want : (int)sizeof chunk, 0);
    if (n <= 0) {
      if (ended) *ended = true;
      break;
    }
    bytes.append(chunk, (size_t)n);
  }
  return bytes;
}

void peer_close(intptr_t peer) {
  if (peer >= 0) close_raw(peer);
}

void peer_reset(intptr_t peer) {
  if (peer < 0) return;
  linger abort_now;
  abort_now.l_onoff = 1;
  // A linger time of zero makes the close drop unsent data and send a reset.
  abort_now.l_linger = 0;
  setsockopt(peer, SOL_SOCKET, SO_LINGER, (const char*)&abort_now, sizeof abort_now);
  close_raw(peer);
}

// Lets the system choose a free port and closes the listener again before anyone connects. If no
// listener can be opened, port 1 is returned.
int closed_port() {
  Listener listener;
  if (!listener_open(&listener)) return 1;
  int port = listener.port;
  listener_close(&listener);
  return port;
}
