/*
 * Plays the far end of a connection on loopback from a background thread, either following a
 * script step by step or echoing lines. Listening starts in the constructor, before the thread, so
 * a client may connect as soon as the object exists. Waits are cut into 50 ms polls wherever the
 * thread must notice stop_, and the destructors set that flag, join the thread and only then close
 * the sockets it used. A script stops at its first mismatch and leaves the reason in error_, which
 * is to be read after finish() has joined the thread.
 */
#include "unit/net/loopback_peer.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef int socklen_t;
// Sockets are kept as intptr_t, which holds a Winsock SOCKET as well as a descriptor, so the
// header needs no system socket types.
static void close_socket(intptr_t s) { closesocket((SOCKET)s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
static void close_socket(intptr_t s) { close((int)s); }
#endif

namespace loopback {

// Limits each single wait, not the script as a whole, so a long script may take several times
// this.
const int STEP_WAIT_MS = 5000;

void startup() {
#ifdef _WIN32
  // Winsock must be started before the first socket call; the flag keeps repeated calls from
  // starting it again.
  static bool started = false;
  if (!started) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    started = true;
  }
#endif
}

static intptr_t listen_ephemeral(int* port) {
  startup();
  intptr_t s = (intptr_t)socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, and getsockname() below reads back which one it was.
  address.sin_port = 0;
  bind(s, (sockaddr*)&address, sizeof address);
  listen(s, 8);
  socklen_t length = sizeof address;
  getsockname(s, (sockaddr*)&address, &length);
  *port = ntohs(address.sin_port);
  return s;
}

// 1 readable, 0 time-out.
static int wait_readable(intptr_t s, int ms) {
  // select() overwrites the set and may change the time-out, so both are built anew for each call.
  fd_set set;
  FD_ZERO(&set);
  FD_SET((unsigned)s, &set);
  timeval tv;
  tv.tv_sec = ms / 1000;
  // 50 ms becomes 0 s and 50000 us; 5000 ms becomes 5 s and 0 us.
  tv.tv_usec = (ms % 1000) * 1000;
  return select((int)s + 1, &set, nullptr, nullptr, &tv) > 0 ? 1 : 0;
}

static std::string printable(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    // The backslash is escaped too, as \x5C, so an escape in a message cannot be mistaken for
    // literal text.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += (char)c;
    } else {
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

int refused_port() {
  int port = 0;
  intptr_t s = listen_ephemeral(&port);
  close_socket(s);
  return port;
}

ScriptedPeer::ScriptedPeer(std::vector<Step> script) : script_(std::move(script)) {
  listener_ = listen_ephemeral(&port_);
  thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Must come before the join: it ends the wait for a client and a HOLD step at their next poll.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (connection_ != -1) close_socket(connection_);
  if (listener_ != -1) close_socket(listener_);
}

bool ScriptedPeer::finish() {
  // The join also makes the thread's writes to ok_ and error_ visible here. It does not set stop_,
  // so a script that ends with HOLD is waited for until the client closes.
  if (thread_.joinable()) thread_.join();
  return ok_;
}

void ScriptedPeer::run() {
  run_script();
  done_ = true;
}

void ScriptedPeer::run_script() {
  // Bounded: a client that never comes fails the script instead of hanging.
  int waited = 0;
  while (!stop_ && waited < STEP_WAIT_MS && !wait_readable(listener_, 50)) waited += 50;
  // The wait is up to 100 polls of 50 ms. A peer destroyed before any client came ends here as
  // well.
  if (stop_ || waited >= STEP_WAIT_MS) {
    error_ = "no connection";
    return;
  }
  connection_ = (intptr_t)accept((int)listener_, nullptr, nullptr);
  accepted_ = true;
  for (const Step& step : script_) {
    // After the peer's own close only the end of the script is left.
    if (connection_ == -1) break;
    switch (step.kind) {
      case SEND:
        if (::send((int)connection_, step.bytes.data(), (int)step.bytes.size(), 0) != (int)step.bytes.size()) {
          error_ = "send failed";
          return;
        }
        break;
      case CLOSE:
        close_socket(connection_);
        // Marks the socket as closed, so the loop ends and the destructor does not close it a
        // second time.
        connection_ = -1;
        break;
      case EXPECT: {
        std::string got;
        // TCP may deliver the expected bytes in pieces, so reading goes on until the length is
        // reached.
        while (got.size() < step.bytes.size()) {
          if (!wait_readable(connection_, STEP_WAIT_MS)) {
            error_ = "timed out; expected \"" + printable(step.bytes) + "\", got \"" + printable(got) + "\"";
            return;
          }
          char buffer[4096];
          // Asks for no more than is missing, so bytes meant for the next step stay in the socket.
          size_t want = step.bytes.size() - got.size();
          int n = recv((int)connection_, buffer, (int)(want < sizeof buffer ? want : sizeof buffer), 0);
          if (n <= 0) {
            error_ = "closed; expected \"" + printable(step.bytes) + "\", got \"" + printable(got) + "\"";
            return;
          }
          got.append(buffer, n);
        }
        if (got != step.bytes) {
          error_ = "expected \"" + printable(step.bytes) + "\", got \"" + printable(got) + "\"";
          return;
        }
        break;
      }
      case EXPECT_HEAD: {
        std::string got;
        // Reads byte by byte so that nothing after the empty line is consumed; a following EXPECT
        // step can still read it.
        while (got.size() < 4 || got.compare(got.size() - 4, 4, "\r\n\r\n") != 0) {
          char c;
          if (!wait_readable(connection_, STEP_WAIT_MS) || recv((int)connection_, &c, 1, 0) != 1 || got.size() > 8192) {
            error_ = "no complete head; got \"" + printable(got) + "\"";
            return;
          }
          got += c;
        }
        if (got.compare(0, step.bytes.size(), step.bytes) != 0) {
          error_ = "head \"" + printable(got) + "\" does not begin with \"" + printable(step.bytes) + "\"";
          return;
        }
        break;
      }
      case EXPECT_EOF: {
        if (!wait_readable(connection_, STEP_WAIT_MS)) {
          error_ = "the client kept the connection open";
          return;
        }
        char buffer[256];
        int n = recv((int)connection_, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative result, such as a reset, is accepted as a close
        // too.
        if (n > 0) {
          error_ = "unexpected bytes \"" + printable(std::string(buffer, n)) + "\" instead of a close";
          return;
        }
        break;
      }
      case HOLD:
        while (!stop_) {
          if (wait_readable(connection_, 50)) {
            char buffer[4096];
            // Bytes that arrive are thrown away. The break leaves only the polling loop, so a
            // client that closes during HOLD does not fail the script.
            if (recv((int)connection_, buffer, sizeof buffer, 0) <= 0) break;
          }
        }
        break;
    }
  }
  ok_ = true;
}

EchoServer::EchoServer() {
  listener_ = listen_ephemeral(&port_);
  thread_ = std::thread([this] { run(); });
}

EchoServer::~EchoServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close_socket(listener_);
}

void EchoServer::run() {
  // pending[i] holds the unfinished line of clients[i], so the two lists must grow and shrink
  // together.
  std::vector<intptr_t> clients;
  std::vector<std::string> pending;
  while (!stop_) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET((unsigned)listener_, &set);
    intptr_t top = listener_;
    for (intptr_t c : clients) {
      FD_SET((unsigned)c, &set);
      if (c > top) top = c;
    }
    timeval tv{0, 50000};
    if (select((int)top + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    if (FD_ISSET((unsigned)listener_, &set)) {
      clients.push_back((intptr_t)accept((int)listener_, nullptr, nullptr));
      pending.emplace_back();
    }
    for (size_t i = 0; i < clients.size(); ++i) {
      // A client accepted in this pass was not in the set yet and is read in the next one.
      if (!FD_ISSET((unsigned)clients[i], &set)) continue;
      char buffer[4096];
      int n = recv((int)clients[i], buffer, sizeof buffer, 0);
      if (n <= 0) {
        close_socket(clients[i]);
        clients.erase(clients.begin() + i);
        pending.erase(pending.begin() + i);
        // Makes up for the erased entry, so the client that moved into this place is not skipped.
        // At i = 0 the value wraps and ++i brings it back to 0.
        --i;
        continue;
      }
      pending[i].append(buffer, n);
      size_t newline;
      // One read may hold several lines or part of one: "one\ntw" answers "echo one\n" and keeps
      // "tw".
      while ((newline = pending[i].find('\n')) != std::string::npos) {
        std::string reply = "echo " + pending[i].substr(0, newline + 1);
        pending[i].erase(0, newline + 1);
        ::send((int)clients[i], reply.data(), (int)reply.size(), 0);
      }
    }
  }
  for (intptr_t c : clients) close_socket(c);
}

}  // namespace loopback
