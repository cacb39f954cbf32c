// open_connection and the transport through real proxy programs on loopback:
// microsocks (SOCKS5 with user name and password), danted (SOCKS4 and
// SOCKS5 without authentication) and tinyproxy (HTTP CONNECT with Basic
// authorisation). Each test starts its proxy on a free port, carries lines
// to a loopback echo server through it, and stops the proxy by its PID.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "net/proxy.h"
#include "net/transport.h"
#include "unit/net/loopback_peer.h"

namespace {

// The same pair goes into the proxies' own setup and into the client's settings, so the cases that
// use both must be let in.
const char* USER = "zorvi";
const char* PASSWORD = "pr0xy-Pass";

std::string find_program(const char* name) {
  const char* path = getenv("PATH");
  // The system folders are added because servers are often installed in an sbin folder that is not
  // on an ordinary user's PATH.
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/usr/bin:/sbin:/bin";
  size_t start = 0;
  // After the last entry end equals the size, so start becomes size + 1 and the loop stops.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // Empty entries are skipped, such as the one before the first colon when PATH is not set;
    // otherwise the name would be looked up in the root folder.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A proxy program in the foreground, its output in a log file beside its
// configuration; stopped by PID when the test ends.
class ProxyProcess {
 public:
  ProxyProcess() {
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zorvi-proxy-XXXXXX";
    dir_ = mkdtemp(dir) ? dir : "/tmp";
    // The port has to be known before the program starts, because it goes into the command line or
    // the configuration.
    port_ = loopback::refused_port();
  }
  ~ProxyProcess() {
    // pid_ is -1 when nothing was started or the program has already been reaped. The check
    // matters: kill() with -1 would signal all processes this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      // Gives the program up to 100 pauses of 20 ms, about two seconds, to end by itself.
      for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
      // If the loop has reaped the child, waitpid() now returns -1 and not 0, so SIGKILL goes only
      // to a process that is still running.
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    // rmdir() removes only an empty folder, so the files and the log go first.
    for (const std::string& file : files_) unlink(file.c_str());
    unlink((dir_ + "/proxy.log").c_str());
    rmdir(dir_.c_str());
  }
  int port() const { return port_; }
  std::string write_config(const char* name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // Noted for the destructor, which deletes the files listed here.
    files_.push_back(path);
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
  }
  // Starts the program and waits (bounded) until it accepts connections.
  bool start(const std::vector<std::string>& argv) {
    std::string log = dir_ + "/proxy.log";
    pid_ = fork();
    if (pid_ == 0) {
      // From here to execv() this is the child: output and errors go to the log, which the tests
      // print when something fails, and input comes from /dev/null.
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      std::vector<char*> args;
      // The pointers refer to the strings in argv, which live on until execv() replaces the
      // process. The list must end with a null pointer.
      for (const std::string& a : argv) args.push_back((char*)a.c_str());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only when execv() fails. _exit() leaves without running the exit handlers or
      // flushing the buffers copied from the test program, and the parent then sees the child end
      // and start() returns false.
      _exit(127);
    }
    // At most 250 rounds with pauses of 20 ms, so about five seconds plus the time the connection
    // attempts take.
    for (int i = 0; i < 250; ++i) {
      int status = 0;
      // The program ended before it accepted a connection, for example over a bad configuration.
      // It has been reaped here, so pid_ is reset and the destructor leaves that number alone.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      // Connects straight to the proxy's port, without proxy settings, only to learn whether it is
      // listening; the socket is closed again at once.
      plat_socket s = open_connection("127.0.0.1", port_, PROXY_NONE, "", 0, "", "", 1000);
      if (s != PLAT_INVALID_SOCKET) {
        platform_socket_close(s);
        return true;
      }
      usleep(20000);
    }
    // The program is running but never accepted. pid_ keeps its value, so the destructor still
    // stops it.
    return false;
  }
  std::string log() const {
    std::string text;
    FILE* f = fopen((dir_ + "/proxy.log").c_str(), "r");
    // Without a log file, as before start(), the text is empty, so a failure message can call this
    // at any time.
    if (!f) return text;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
  }

 private:
  std::string dir_;
  std::vector<std::string> files_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in, and
// that has to be the test itself. It also declares the variable, so it cannot be the body of an
// unbraced if.
#define REQUIRE_PROGRAM(var, name)                                              \
  std::string var = find_program(name);                                        \
  if (var.empty()) GTEST_SKIP() << name << " is not installed on this machine"

// With a user name and password on its command line microsocks asks clients for them, which the
// cases with wrong or missing credentials depend on.
bool start_microsocks(ProxyProcess& proxy) {
  std::string program = find_program("microsocks");
  return proxy.start({program, "-i", "127.0.0.1", "-p", std::to_string(proxy.port()), "-u", USER, "-P", PASSWORD});
}

bool start_danted(ProxyProcess& proxy) {
  std::string config = proxy.write_config("danted.conf",
                                          "logoutput: stderr\n"
                                          "internal: 127.0.0.1 port = " +
                                              std::to_string(proxy.port()) +
                                              "\n"
                                              "external: 127.0.0.1\n"
                                              "socksmethod: none\n"
                                              "clientmethod: none\n"
                                              "user.privileged: root\n"
                                              "user.unprivileged: nobody\n"
                                              "client pass {\n"
                                              "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                                              "}\n"
                                              "socks pass {\n"
                                              "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                                              "}\n");
  std::string program = find_program("danted");
  return proxy.start({program, "-f", config});
}

bool start_tinyproxy(ProxyProcess& proxy) {
  std::string config = proxy.write_config("tinyproxy.conf",
                                          "User nobody\n"
                                          "Group nogroup\n"
                                          "Port " +
                                              std::to_string(proxy.port()) +
                                              "\n"
                                              "Listen 127.0.0.1\n"
                                              "Allow 127.0.0.1\n"
                                              "Timeout 60\n"
                                              "BasicAuth " +
                                              USER + " " + PASSWORD + "\n");
  std::string program = find_program("tinyproxy");
  // -d keeps tinyproxy in the foreground. As a daemon it would leave the forked process, and both
  // the wait in start() and the stop by PID would miss it.
  return proxy.start({program, "-d", "-c", config});
}

// Sends two lines through s and expects the echo server's answers.
void expect_echo(plat_socket s) {
  // Both lines go out in one call of 8 bytes, 4 for each with its line end, so the answers also
  // show that the second line is not lost.
  ASSERT_TRUE(send_all(s, "one\ntwo\n", 8));
  std::string got;
  const std::string want = "echo one\necho two\n";
  // The 18 expected bytes may come in several pieces, so they are collected until the length is
  // reached.
  while (got.size() < want.size()) {
    char buffer[64];
    int n = recv_some(s, buffer, sizeof buffer, 5000);
    // Leaves only this function, not the calling test, which therefore still closes the socket.
    // ASSERT macros also need a function that returns void.
    ASSERT_GT(n, 0) << "after \"" << got << "\"";
    got.append(buffer, n);
  }
  EXPECT_EQ(got, want);
}

// One case of the RealProxy suite. The strings are literals or the constants above, so the
// pointers stay valid for as long as googletest keeps the parameters.
struct ThroughProxy {
  const char* name;
  const char* program;
  bool (*start)(ProxyProcess&);
  int proxy_type;
  const char* target_host;  // the proxy resolves it for SOCKS5 and HTTP
  const char* user;
  const char* password;
  bool succeeds;
};

// Without this googletest would print the struct as raw bytes. It finds the function through the
// type's namespace, so the two must stay together.
void PrintTo(const ThroughProxy& c, std::ostream* os) { *os << c.name; }

class RealProxy : public testing::TestWithParam<ThroughProxy> {};

TEST_P(RealProxy, CarriesLinesOrFailsCleanly) {
  const ThroughProxy& c = GetParam();
  REQUIRE_PROGRAM(program, c.program);
  // Declared before the proxy and so destroyed after it: the proxy is stopped while its target is
  // still there.
  loopback::EchoServer echo;
  ProxyProcess proxy;
  ASSERT_TRUE(c.start(proxy)) << proxy.log();
  plat_socket s = open_connection(c.target_host, echo.port(), c.proxy_type, "127.0.0.1", proxy.port(), c.user,
                                  c.password, 5000);
  if (!c.succeeds) {
    // A refusal by the proxy must show up as a failed connection, not as a socket that breaks on
    // first use.
    EXPECT_EQ(s, PLAT_INVALID_SOCKET);
    return;
  }
  ASSERT_NE(s, PLAT_INVALID_SOCKET) << proxy.log();
  expect_echo(s);
  platform_socket_close(s);
}

// The name of each case becomes part of the test's name, so it has to be unique and may hold only
// letters, digits and underscores. The failing cases use the same start functions as the
// successful ones, so the credentials alone make the difference.
INSTANTIATE_TEST_SUITE_P(
    Proxies, RealProxy,
    testing::Values(
        ThroughProxy{"microsocks_socks5_user_password", "microsocks", start_microsocks, PROXY_SOCKS5, "127.0.0.1",
                     USER, PASSWORD, true},
        ThroughProxy{"microsocks_socks5_by_name", "microsocks", start_microsocks, PROXY_SOCKS5, "localhost", USER,
                     PASSWORD, true},
        ThroughProxy{"microsocks_wrong_password", "microsocks", start_microsocks, PROXY_SOCKS5, "127.0.0.1", USER,
                     "not-it", false},
        ThroughProxy{"microsocks_no_credentials", "microsocks", start_microsocks, PROXY_SOCKS5, "127.0.0.1", "", "",
                     false},
        ThroughProxy{"danted_socks4", "danted", start_danted, PROXY_SOCKS4, "127.0.0.1", "", "", true},
        ThroughProxy{"danted_socks4_with_user_id", "danted", start_danted, PROXY_SOCKS4, "127.0.0.1", "someone", "",
                     true},
        ThroughProxy{"danted_socks5_without_auth", "danted", start_danted, PROXY_SOCKS5, "127.0.0.1", "", "", true},
        ThroughProxy{"tinyproxy_http_connect_basic", "tinyproxy", start_tinyproxy, PROXY_HTTP, "127.0.0.1", USER,
                     PASSWORD, true},
        ThroughProxy{"tinyproxy_wrong_password", "tinyproxy", start_tinyproxy, PROXY_HTTP, "127.0.0.1", USER,
                     "not-it", false},
        ThroughProxy{"tinyproxy_no_credentials", "tinyproxy", start_tinyproxy, PROXY_HTTP, "127.0.0.1", "", "",
                     false}),
    [](const testing::TestParamInfo<ThroughProxy>& info) { return std::string(info.param.name); });

// The whole path the session uses: settings, the connect thread, the event
// loop, received lines split and dispatched, all through a real proxy.
std::vector<std::string>* received = nullptr;
// The callbacks below are plain functions without a context, so they reach the running test's
// local vectors through these pointers. The test must set both before it starts the connection.
std::vector<int>* failures = nullptr;
int ready_count = 0;
void on_line(const char* line, int length) { received->emplace_back(line, length); }
void on_ready() { ++ready_count; }
void on_failed(int reason) { failures->push_back(reason); }
// Hands what the event loop delivers on to the transport, which in turn calls the links above.
void handle(uint32_t message, msg_wparam wparam, msg_lparam lparam) { on_network_message(message, wparam, lparam); }

// The condition is tested before any events are run, so one that already holds returns at once. A
// false result means ten seconds passed without it.
bool pump_until(const std::function<bool()>& done) {
  uint32_t start = platform_tick_ms();
  while (!done()) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 32 ms.
    if (platform_tick_ms() - start > 10000) return false;
    platform_run_events(20, handle);
  }
  return true;
}

// One case of the transport suite. The user name is the same in all of them, so a refusal comes
// from the password alone.
struct TransportThrough {
  const char* name;
  const char* program;
  bool (*start)(ProxyProcess&);
  int proxy_type;
  const char* password;
  bool connects;
};

void PrintTo(const TransportThrough& c, std::ostream* os) { *os << c.name; }

class TransportThroughProxy : public testing::TestWithParam<TransportThrough> {};

TEST_P(TransportThroughProxy, ReachesTheServerOrReportsTheAttemptFailed) {
  const TransportThrough& c = GetParam();
  REQUIRE_PROGRAM(program, c.program);
  network_init(nullptr);
  loopback::EchoServer echo;
  ProxyProcess proxy;
  ASSERT_TRUE(c.start(proxy)) << proxy.log();
  std::vector<std::string> lines;
  std::vector<int> failed;
  received = &lines;
  failures = &failed;
  ready_count = 0;
  // Only lines, readiness and failure are observed; the remaining links stay null.
  transport_links = TransportLinks{on_line, on_ready, on_failed, nullptr, nullptr, nullptr, nullptr};
  // The settings are global, so they are cleared first and nothing from the case before can decide
  // this one.
  connection_settings = ConnectionSettings{};
  text_copy(connection_settings.server_host, "127.0.0.1", sizeof connection_settings.server_host);
  connection_settings.server_port = echo.port();
  connection_settings.mode = CONNECTION_TCP;
  connection_settings.proxy_type = c.proxy_type;
  text_copy(connection_settings.proxy_host, "127.0.0.1", sizeof connection_settings.proxy_host);
  connection_settings.proxy_port = proxy.port();
  text_copy(connection_settings.proxy_user, USER, sizeof connection_settings.proxy_user);
  text_copy(connection_settings.proxy_password, c.password, sizeof connection_settings.proxy_password);
  start_connection(false);
  // Waits for either outcome, so a wrong one is reported at once and not after the full ten
  // seconds.
  ASSERT_TRUE(pump_until([&] { return ready_count > 0 || !failed.empty(); }));
  if (!c.connects) {
    // Compares the whole vector: the failure must be reported exactly once, with this reason, and
    // readiness not at all.
    EXPECT_EQ(failed, std::vector<int>{REASON_CONNECT_FAILED});
    EXPECT_EQ(ready_count, 0);
  } else {
    ASSERT_EQ(ready_count, 1) << proxy.log();
    EXPECT_STREQ(transport_name(), "TCP");
    // The text is passed without a line end. The echo server answers only at a newline and the
    // expected lines have none, so the transport has to add it when sending and take it off when
    // receiving.
    transport_send_line("HELLO\tthere");
    transport_send_line("PING\tt7");
    ASSERT_TRUE(pump_until([&] { return lines.size() >= 2 || !failed.empty(); }));
    EXPECT_EQ(lines, (std::vector<std::string>{"echo HELLO\tthere", "echo PING\tt7"}));
  }
  stop_transport(false);
  // Lets messages still queued from the stopped connection be handled while the links and the
  // vectors they write to exist.
  platform_run_events(20, handle);
  // The callbacks write through pointers to this test's local vectors, so they must be unhooked
  // before it returns.
  transport_links_reset();
}

// danted is configured without authentication, so its case passes no password of its own, and
// there is no refused case for it.
INSTANTIATE_TEST_SUITE_P(
    Proxies, TransportThroughProxy,
    testing::Values(TransportThrough{"socks5", "microsocks", start_microsocks, PROXY_SOCKS5, PASSWORD, true},
                    TransportThrough{"socks5_refused", "microsocks", start_microsocks, PROXY_SOCKS5, "wrong", false},
                    TransportThrough{"socks4", "danted", start_danted, PROXY_SOCKS4, "", true},
                    TransportThrough{"http", "tinyproxy", start_tinyproxy, PROXY_HTTP, PASSWORD, true},
                    TransportThrough{"http_refused", "tinyproxy", start_tinyproxy, PROXY_HTTP, "wrong", false}),
    [](const testing::TestParamInfo<TransportThrough>& info) { return std::string(info.param.name); });

}  // namespace
