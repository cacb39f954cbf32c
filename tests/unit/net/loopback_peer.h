// A scripted peer on 127.0.0.1 for the transport and proxy tests: a thread
// that accepts one connection and plays a script of expected bytes, replies
// and a close, noting the first difference. Plain blocking sockets of the
// test's own system (BSD or Winsock), independent of the code under test.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

enum StepKind { EXPECT, SEND, CLOSE, EXPECT_EOF, HOLD, EXPECT_HEAD };

struct Step {
  StepKind kind;
  std::string bytes;
};

inline Step expect(std::string bytes) { return {EXPECT, std::move(bytes)}; }
inline Step send(std::string bytes) { return {SEND, std::move(bytes)}; }
inline Step close_now() { return {CLOSE, ""}; }
// The client must close its end (read gives end of stream, nothing more).
inline Step expect_eof() { return {EXPECT_EOF, ""}; }
// An HTTP request head (up to the empty line) that begins with prefix.
inline Step expect_head(std::string prefix) { return {EXPECT_HEAD, std::move(prefix)}; }
// Keeps the connection open until the peer is stopped.
inline Step hold() { return {HOLD, ""}; }

void startup();  // WSAStartup on Windows; nothing elsewhere

class ScriptedPeer {
 public:
  // Listens on an ephemeral port at once; the script runs on the first
  // connection accepted.
  explicit ScriptedPeer(std::vector<Step> script);
  ~ScriptedPeer();
  int port() const { return port_; }
  // Waits (bounded) for the script to end; true when every step matched.
  bool finish();
  const std::string& error() const { return error_; }
  bool accepted() const { return accepted_; }
  bool done() const { return done_; }  // the script has ended, matched or not

 private:
  void run();
  void run_script();
  std::vector<Step> script_;
  intptr_t listener_ = -1;
  intptr_t connection_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string error_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> accepted_{false};
  bool ok_ = false;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int refused_port();

// A small line server for the proxy integration tests: answers every line
// "x" with "echo x", on each connection, until destroyed.
class EchoServer {
 public:
  EchoServer();
  ~EchoServer();
  int port() const { return port_; }

 private:
  void run();
  intptr_t listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace loopback
