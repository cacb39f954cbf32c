/*
 * Runs a loopback HTTP server inside the test process. The constructor binds and listens before it
 * starts the accept thread, so the port is known and connectable once it returns. Each accepted
 * connection gets a worker thread that reads one request, calls the handler, records the request,
 * wakes the waiters and sends the reply. The recorded requests are shared under a mutex, while the
 * stop flag and the counters are atomic. Waits on sockets are cut into 50 ms slices, so that a
 * stop is noticed soon.
 */
#include "unit/net_http/http_peer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
typedef int socklen_t;
static void close_socket(intptr_t s) { closesocket((SOCKET)s); }
// Winsock raises no signal on a broken connection. On POSIX the flag keeps a send to a client that
// has gone from ending the test process with SIGPIPE.
#define MSG_NOSIGNAL 0
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
static void close_socket(intptr_t s) { close((int)s); }
#endif

namespace httppeer {

static const int IO_WAIT_MS = 5000;

Reply answer(int status, const std::string& body) {
  Reply reply;
  reply.bytes = "HTTP/1.0 " + std::to_string(status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return reply;
}

static int wait_readable(intptr_t s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET((unsigned)s, &set);
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  // A timeout and a failed select both give 0, so callers simply look at their stop flag and try
  // again.
  return select((int)s + 1, &set, nullptr, nullptr, &tv) > 0 ? 1 : 0;
}

Peer::Peer(Handler handler) : handler_(std::move(handler)) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  listener_ = (intptr_t)socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 from the memset, which lets the system pick a free one; getsockname below
  // reads back which it was.
  bind((int)listener_, (sockaddr*)&address, sizeof address);
  listen((int)listener_, 16);
  socklen_t length = sizeof address;
  getsockname((int)listener_, (sockaddr*)&address, &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

Peer::~Peer() { stop(); }

void Peer::stop() {
  // Only the first call does the work, so a test may stop the peer itself and the destructor's
  // call then returns at once.
  if (stop_.exchange(true)) return;
  // The accept thread must end first: it is the one that adds to workers_, which the loop below
  // walks.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  close_socket(listener_);
}

std::vector<Request> Peer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool Peer::wait_requests(size_t n, int limit_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return requests_.size() >= n; });
}

void Peer::accept_loop() {
  while (!stop_) {
    if (!wait_readable(listener_, 50)) continue;
    intptr_t c = (intptr_t)accept((int)listener_, nullptr, nullptr);
    if (c < 0) continue;
    ++open_;
    workers_.emplace_back([this, c] { serve(c); });
  }
}

void Peer::serve(intptr_t c) {
  std::string data;
  size_t head_end = std::string::npos;
  size_t need = 0;
  char buffer[16384];
  auto start = std::chrono::steady_clock::now();
  while (!stop_) {
    if (head_end != std::string::npos && data.size() >= need) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(IO_WAIT_MS)) break;
    if (!wait_readable(c, 50)) continue;
    int n = recv((int)c, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, n);
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        head_end += 4;
        need = head_end;
        size_t at = data.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". A head of 38 bytes announcing 5 gives need = 43;
        // without the header, need stays at the head's end and the body is empty.
        if (at != std::string::npos && at < head_end) need += strtoul(data.c_str() + at + 16, nullptr, 10);
      }
    }
  }
  if (head_end == std::string::npos || data.size() < need) {
    close_socket(c);
    --open_;
    return;
  }
  Request request;
  request.head = data.substr(0, head_end);
  request.body = data.substr(head_end, need - head_end);
  size_t space = request.head.find(' ');
  size_t second = request.head.find(' ', space + 1);
  request.method = request.head.substr(0, space);
  request.target = request.head.substr(space + 1, second - space - 1);
  // Called on the worker thread without the mutex, so handlers of several connections can run at
  // once. The request is recorded afterwards: when wait_requests succeeds, the handler has already
  // returned for those requests.
  Reply reply = handler_(request);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  changed_.notify_all();
  auto send_bytes = [&](const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
      int n = send((int)c, bytes.data() + sent, (int)(bytes.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  };
  bool sending = send_bytes(reply.bytes);
  // Piece i goes out once allow() has been called at least i + 1 times on this peer; the count is
  // shared by its connections.
  for (size_t i = 0; sending && i < reply.more.size(); i++) {
    while (!stop_ && allowed_.load() <= (int)i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sending = send_bytes(reply.more[i]);
  }
  if (reply.hold) {
    // Until the client gives up or the test ends.
    while (!stop_) {
      if (!wait_readable(c, 50)) continue;
      int n = recv((int)c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
    }
  }
  close_socket(c);
  --open_;
}

}  // namespace httppeer
