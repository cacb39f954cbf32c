// A small HTTP server on 127.0.0.1 for the HTTP client, download and
// gateway tests: each connection is served on its own thread, the request
// (head and body, by its Content-Length) is recorded and handed to the
// test's handler, whose reply bytes are sent as they are. A reply may keep
// the connection open (a long poll, a server that stalls) until the client
// closes it or the peer stops. Plain sockets of the test's own system.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httppeer {

struct Request {
  std::string method;
  std::string target;
  std::string head;  // up to and including the empty line
  std::string body;
};

struct Reply {
  std::string bytes;
  bool hold = false;  // keep the connection open after the bytes
  // Further pieces, each sent only once the test allowed it (Peer::allow).
  std::vector<std::string> more;
};

// "HTTP/1.0 <status> X" with Content-Length and Connection: close.
Reply answer(int status, const std::string& body);

class Peer {
 public:
  using Handler = std::function<Reply(const Request&)>;
  explicit Peer(Handler handler);
  ~Peer();
  int port() const { return port_; }
  std::vector<Request> requests();
  // Waits (bounded, real time) until at least n requests arrived.
  bool wait_requests(size_t n, int limit_ms = 5000);
  // Connections being served right now (a held reply counts until closed).
  int open_connections() const { return open_.load(); }
  // Lets one more piece of a reply's `more` go out.
  void allow() { ++allowed_; }
  void stop();

 private:
  void accept_loop();
  void serve(intptr_t connection);
  Handler handler_;
  intptr_t listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_{0};
  std::atomic<int> allowed_{0};
};

}  // namespace httppeer
