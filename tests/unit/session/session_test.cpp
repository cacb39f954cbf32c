// The session against a scripted server on loopback: the client side is
// the real core (transport, dispatcher, roster, session) driven by the
// posix event loop; the server side is a plain socket in the test that
// reads what the client sent and answers line by line. Time is driven, so
// the 45 s and 60 s limits and the reconnect schedule run without waiting.
#ifdef _WIN32
#include <winsock2.h>
#include <direct.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "contacts/roster.h"
#include "app/sound_seam.h"
#include "doubles/messaging_seams_double.h"
#include "doubles/session_seams_double.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "protocol/pending.h"
#include "protocol/session.h"

namespace {

// The server side: plain blocking sockets of the test's own system (BSD or
// Winsock), independent of the code under test.
namespace raw {
#ifdef _WIN32
typedef SOCKET handle;
const handle none = INVALID_SOCKET;
void close_socket(handle s) { closesocket(s); }
const int no_signal = 0;
#else
typedef int handle;
const handle none = -1;
void close_socket(handle s) { ::close(s); }
// On POSIX, sending to a connection the client has already closed would raise SIGPIPE and end the
// whole test program. With this flag send() just fails.
const int no_signal = MSG_NOSIGNAL;
#endif

// Port 0 lets the system pick a free port, so test runs side by side do not collide. On failure
// the result is none and *port is left alone.
handle listen_loopback(int* port) {
  handle s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (bind(s, (sockaddr*)&a, sizeof a) != 0 || listen(s, 8) != 0) {
    close_socket(s);
    return none;
  }
#ifdef _WIN32
  int len = sizeof a;
#else
  socklen_t len = sizeof a;
#endif
  // The port chosen by the system is known only after bind(), so it is read back from the socket.
  getsockname(s, (sockaddr*)&a, &len);
  *port = ntohs(a.sin_port);
  return s;
}

// For a listening socket, readable means that a connection is waiting; for a connected one it
// means data or the end of the stream. The milliseconds are split into seconds and microseconds:
// 1500 becomes 1 and 500000.
bool readable(handle s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval t{ms / 1000, (ms % 1000) * 1000};
  return select((int)s + 1, &set, nullptr, nullptr, &t) > 0;
}

int receive(handle s, char* buffer, int size) { return (int)recv(s, buffer, size, 0); }

bool send_all(handle s, const std::string& data) {
  // A short count is treated as a failure, just like an error.
  return send(s, data.data(), (int)data.size(), no_signal) == (int)data.size();
}

void make_folder(const char* path) {
#ifdef _WIN32
  _mkdir(path);
#else
  mkdir(path, 0700);
#endif
}

void remove_folder(const char* path) {
#ifdef _WIN32
  _rmdir(path);
#else
  rmdir(path);
#endif
}
}  // namespace raw

// The driven clock starts here. Server times in the tests are given relative to StartUnix, so a
// greeting with StartUnix + 100 must produce an offset of 100.
const uint32_t StartTick = 5000000;
const uint32_t StartUnix = 1750000000;
const int WaitLimitMs = 5000;  // bound on every wait for a real socket event

// Escapes are left as they are on the wire, and empty fields are kept, the last one included. An
// empty line gives one empty field, so a test that reads index 0 after a timed-out read fails its
// comparison and does not run past the vector.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

void deliver(uint32_t message, msg_wparam wparam, msg_lparam lparam) { on_network_message(message, wparam, lparam); }

// Runs the client's events for a short real moment.
void pump_once() { platform_run_events(10, deliver); }

template <typename Predicate>
bool pump_until(Predicate done) {
  // The wait is measured with platform_tick_ms() and not with the driven tick_now(), which stands
  // still unless a test advances it. The condition is tested before the first round, so one that
  // already holds costs no time.
  uint32_t start = platform_tick_ms();
  while (!done()) {
    if (platform_tick_ms() - start > (uint32_t)WaitLimitMs) return false;
    pump_once();
  }
  return true;
}

// A port on which nothing listens: bound once, then released.
int refused_port() {
  int port = 0;
  raw::close_socket(raw::listen_loopback(&port));
  return port;
}

class SessionTest : public ::testing::Test {
 protected:
  // Client and server share the test's thread, so the client moves only while its events are
  // pumped. That is why the waiting helpers below pump between their looks at the socket.
  raw::handle listener = raw::none;
  int port = 0;
  raw::handle server = raw::none;  // the accepted connection
  std::string received;  // server side: bytes not yet returned as lines
  char folder[MAX_PATH_TEXT] = "";
  char config[MAX_PATH_TEXT] = "";

  void SetUp() override {
    platform_net_init();
    // A folder of this test's own under the working folder, by absolute
    // path (the profile API reads a bare name from the system folder).
    char cwd[MAX_PATH_TEXT - 40];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char name[64];
    // The longest name has 13 + 10 + 1 + 10 = 34 characters. With the separator and the terminator
    // that makes 36, within the 40 bytes held back from cwd.
    snprintf(name, sizeof name, "session-test-%u-%u", (unsigned)platform_tick_ms(), (unsigned)rand());
#ifdef _WIN32
    snprintf(folder, sizeof folder, "%s\\%s", cwd, name);
#else
    snprintf(folder, sizeof folder, "%s/%s", cwd, name);
#endif
    raw::make_folder(folder);
    path_join(config, folder, "config.ini");
    // An accepted sign-in saves the settings, so the file has to point into the test's folder
    // before any session starts.
    ini_set_file(config);

    // The old transport is stopped and its events are drained before the reset; events delivered
    // after it would act on the fresh session.
    stop_transport(false);
    drain_events();
    reset_session();
    reset_session_seam_doubles();
    clear_pending();
    clear_roster();
    // The expected window messages are the English ones.
    english = true;
    server_time_offset = 0;
    clock_drive(StartTick, StartUnix);

    listener = raw::listen_loopback(&port);
    ASSERT_NE(listener, raw::none);
    settings_defaults(&settings);
    text_copy(settings.host, "127.0.0.1", sizeof settings.host);
    settings.port = port;
    settings.mode = CONNECTION_TCP;
    text_copy(settings.login, "123456", sizeof settings.login);
    text_copy(settings.password, "secret", sizeof settings.password);
    set_session_system_name("TestOS");
    // Comes after reset_session() and after the settings are filled, an order that tests which
    // reset the session halfway keep as well. A test may still change the port or the password
    // afterwards, since the next start_session() uses the new values.
    load_session_account();
  }

  void TearDown() override {
    // The client stops first, so that closing the server sockets below is not handled as a lost
    // connection.
    stop_transport(false);
    drain_events();
    if (server != raw::none) raw::close_socket(server);
    if (listener != raw::none) raw::close_socket(listener);
    clock_release();
    server_time_offset = 0;
    // The folder can be removed only once it is empty, so the file goes first.
    delete_file(config);
    raw::remove_folder(folder);
  }

  // Stale connect results of earlier attempts must not leak into a test.
  void drain_events() {
    for (int i = 0; i < 5; i++) platform_run_events(5, deliver);
  }

  bool accept_client() {
    uint32_t start = platform_tick_ms();
    // accept() would block the thread and with it the client, so it is called only once a
    // connection is waiting.
    while (!raw::readable(listener, 10)) {
      if (platform_tick_ms() - start > (uint32_t)WaitLimitMs) return false;
      pump_once();
    }
    drop_server_side();
    server = accept(listener, nullptr, nullptr);
    // Bytes left over from an earlier connection must not be read as lines of this one.
    received.clear();
    return server != raw::none;
  }

  // The server closes its end of the connection.
  void drop_server_side() {
    if (server != raw::none) raw::close_socket(server);
    server = raw::none;
  }

  bool has_pending_connection() { return raw::readable(listener, 0); }

  // The next line the client sent, without its LF; empty after a bounded wait.
  std::string read_line() {
    uint32_t start = platform_tick_ms();
    for (;;) {
      // One read may bring part of a line or several lines. Whatever follows the first LF stays in
      // received for the next call, so lines come out in the order they were sent.
      size_t lf = received.find('\n');
      if (lf != std::string::npos) {
        std::string line = received.substr(0, lf);
        received.erase(0, lf + 1);
        return line;
      }
      if (platform_tick_ms() - start > (uint32_t)WaitLimitMs) return "";
      if (raw::readable(server, 5)) {
        char buffer[4096];
        int n = raw::receive(server, buffer, sizeof buffer);
        // A closed connection also gives an empty line, without waiting for the limit.
        if (n <= 0) return "";
        received.append(buffer, n);
      }
      pump_once();
    }
  }

  std::vector<std::string> read_fields() { return split_tabs(read_line()); }

  // True when the client closed its side (after any bytes it still sent).
  bool client_closed() {
    uint32_t start = platform_tick_ms();
    for (;;) {
      if (raw::readable(server, 5)) {
        char buffer[4096];
        int n = raw::receive(server, buffer, sizeof buffer);
        // An orderly close gives 0 and a reset gives an error; both count as closed.
        if (n <= 0) return true;
        // The bytes are kept so that a test can still look through what the client sent before it
        // closed.
        received.append(buffer, n);
      }
      if (platform_tick_ms() - start > (uint32_t)WaitLimitMs) return false;
      pump_once();
    }
  }

  void send_to_client(const std::string& line) {
    ASSERT_TRUE(raw::send_all(server, line + "\n"));
  }

  // Sends a server line and lets the client handle it.
  void server_says(const std::string& line) {
    // Suits lines whose handling gives no answer or state to wait for, above all those that should
    // change nothing. Where there is something to wait for, send_to_client() followed by a read or
    // pump_until() is used.
    send_to_client(line);
    // One round of events is enough once the bytes are readable; wait for
    // readability through the loop itself.
    for (int i = 0; i < 20; i++) pump_once();
  }

  void reach_handshake() {
    start_session();
    // The state turns to Handshake only when the client handles its connect result, so it is still
    // Connecting right after the start.
    ASSERT_EQ(session.state, Connecting);
    ASSERT_TRUE(accept_client());
    ASSERT_TRUE(pump_until([] { return session.state == Handshake; }));
  }

  // HELLO, and the LANG and LOGIN that answer it; returns LOGIN's fields.
  std::vector<std::string> hello_and_login(const std::string& hello = "HELLO\tZorviServer\t1") {
    // LANG is read first because it precedes LOGIN on the wire. The caller needs LOGIN's fields
    // for the tag at index 1, which the server's answer must repeat.
    send_to_client(hello);
    std::vector<std::string> lang = read_fields();
    EXPECT_EQ(lang[0], "LANG");
    return read_fields();
  }

  void reach_online(const std::string& uin = "777001", const std::string& nick = "Tester") {
    reach_handshake();
    std::vector<std::string> login = hello_and_login();
    ASSERT_EQ(login[0], "LOGIN");
    // Every step waits for the one before: the OK to LOGIN brings ROSTER, the OK to that brings
    // READY, and only the OK to READY makes the session Online.
    send_to_client("OK\t" + login[1] + "\t" + uin + "\t" + nick);
    std::vector<std::string> roster_request = read_fields();
    ASSERT_EQ(roster_request[0], "ROSTER");
    send_to_client("OK\t" + roster_request[1]);
    std::vector<std::string> ready = read_fields();
    ASSERT_EQ(ready[0], "READY");
    send_to_client("OK\t" + ready[1]);
    ASSERT_TRUE(pump_until([] { return session.state == Online; }));
    // INFO is read here so that the next line a test reads is one it caused itself.
    std::vector<std::string> info = read_fields();
    ASSERT_EQ(info[0], "INFO");
  }
};

// ---- The handshake -------------------------------------------------------------------

TEST_F(SessionTest, HelloIsAnsweredWithLanguageAndLogin) {
  text_copy(settings.password, "пароль\\1", sizeof settings.password);  // local text with a backslash
  // Status 2 goes out as the word "away" and is also kept in arg1 of the pending LOGIN, which the
  // end of this test checks.
  session.wanted_status = 2;
  reach_handshake();
  send_to_client("HELLO\tZorviServer\t1");
  std::vector<std::string> lang = read_fields();
  ASSERT_EQ(lang.size(), 3u);
  EXPECT_EQ(lang[0], "LANG");
  // LANG is sent without a tag, so no answer to it is awaited.
  EXPECT_EQ(lang[1], "0");
  EXPECT_EQ(lang[2], "en");
  std::vector<std::string> login = read_fields();
  ASSERT_EQ(login.size(), 7u);
  EXPECT_EQ(login[0], "LOGIN");
  EXPECT_EQ(login[1].substr(0, 1), "t");
  EXPECT_EQ(login[2], "123456");
  EXPECT_EQ(login[3], u8"пароль\\\\1");  // UTF-8 on the wire, the backslash escaped
  EXPECT_EQ(login[4], "away");
  EXPECT_EQ(login[5], "Zorvi/1.7.1/171/TestOS/en");
  EXPECT_EQ(login[6], "");
  PendingRequest* entry = find_pending(login[1].c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, KIND_LOGIN);
  EXPECT_EQ(entry->arg1, 2);
}

TEST_F(SessionTest, SignInStatusIsOnlineForOfflineOrUnknownAndLanguageFollowsTheSetting) {
  // Status 7 is offline and 12 is no known status, so both sign in as online; 6 is a real choice
  // and stays invisible.
  struct Case {
    int wanted;
    bool english_ui;
    const char* word;
    const char* language;
  } cases[] = {{7, true, "online", "en"}, {12, true, "online", "en"}, {6, false, "invisible", "ru"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    english = c.english_ui;
    session.wanted_status = c.wanted;
    reach_handshake();
    send_to_client("HELLO\ts\t1");
    std::vector<std::string> lang = read_fields();
    EXPECT_EQ(lang[2], c.language);
    std::vector<std::string> login = read_fields();
    ASSERT_EQ(login.size(), 7u);
    EXPECT_EQ(login[4], c.word);
    EXPECT_EQ(login[5], std::string("Zorvi/1.7.1/171/TestOS/") + c.language);
    // Each round needs a connection of its own, so the old one is ended and its events are used up
    // before the next start.
    stop_transport(false);
    drain_events();
  }
}

TEST_F(SessionTest, HelloFieldsSetTheClockCheckTheVersionAndCarryTheMessageOfTheDay) {
  // After the first three fields come the server time, the lowest version it accepts and the
  // message of the day. The time counts only above 1000000000, so one second more gives an offset
  // of -749999999. This client is version 171, so a demand for 171 passes and 172 turns it away.
  struct Case {
    std::string hello;
    bool login_sent;
    int32_t offset;
    const char* motd;
  } cases[] = {
      {"HELLO\ta\tb", true, 0, ""},                                              // three fields
      {"HELLO\ta\tb\t" + std::to_string(StartUnix + 100), true, 100, ""},
      {"HELLO\ta\tb\t1000000000", true, 0, ""},                                  // exactly the floor
      {"HELLO\ta\tb\t1000000001", true, (int32_t)(1000000001u - StartUnix), ""},
      {"HELLO\ta\tb\t0\t171", true, 0, ""},
      {"HELLO\ta\tb\t0\t172", false, 0, ""},
      {"HELLO\ta\tb\t0\t0\tWelcome\\tback", true, 0, "Welcome\tback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hello);
    reset_session_seam_doubles();
    server_time_offset = 0;
    // Resetting the doubles does not touch the session, so the message of the previous case is
    // cleared by hand.
    session.motd[0] = 0;
    reach_handshake();
    send_to_client(c.hello);
    if (c.login_sent) {
      EXPECT_EQ(read_fields()[0], "LANG");
      EXPECT_EQ(read_fields()[0], "LOGIN");
      EXPECT_EQ(session.state, Handshake);
      EXPECT_FALSE(session.user_stopped);
    } else {
      ASSERT_TRUE(pump_until([] { return session.state == Offline; }));
      EXPECT_TRUE(session.user_stopped);
      EXPECT_EQ(std::string(signin_window_double.message),
                std::string("This Zorvi version is outdated. Download the new one at ") + product_site_host());
      EXPECT_TRUE(client_closed());
      // client_closed() has just gathered all remaining bytes into received, so a LOGIN sent
      // before the close would be found here.
      EXPECT_EQ(received.find("LOGIN"), std::string::npos) << "an outdated client sent LOGIN";
    }
    EXPECT_EQ(server_time_offset, c.offset);
    EXPECT_STREQ(session.motd, c.motd);
    stop_transport(false);
    drain_events();
  }
}

TEST_F(SessionTest, EveryHelloDuringTheHandshakeSendsLoginAgain) {
  reach_handshake();
  // The same connection is greeted twice, and each greeting must bring both LANG and LOGIN.
  EXPECT_EQ(hello_and_login()[0], "LOGIN");
  EXPECT_EQ(hello_and_login()[0], "LOGIN");
}

TEST_F(SessionTest, HelloOutsideTheHandshakeSendsNothing) {
  reach_online();
  // The demand for version 999 would end the session if this greeting were still checked.
  server_says("HELLO\tZorviServer\t1\t0\t999");
  EXPECT_EQ(session.state, Online) << "a late greeting's version check ended the session";
  clock_advance(60001);
  session_tick();
  // Lines are read in the order sent, so finding PING first proves that nothing else went out
  // before it.
  EXPECT_EQ(read_fields()[0], "PING") << "LANG or LOGIN went out again";
}

TEST_F(SessionTest, FullSignInReachesOnlineWithTheAccountData) {
  text_copy(session.status_text, u8"на связи", sizeof session.status_text);
  session.wanted_status = 4;
  reach_handshake();
  signin_window_double.exists = true;
  std::vector<std::string> login = hello_and_login();
  // The fields after the tag are the number, the nick, one this test does not check, the server
  // time and the account flags. The time is 30 seconds ahead, hence the offset of 30 below.
  send_to_client("OK\t" + login[1] + "\t777001\t" + u8"Тестер" + "\tx\t" + std::to_string(StartUnix + 30) + "\tln");
  std::vector<std::string> roster_request = read_fields();
  ASSERT_EQ(roster_request.size(), 2u);
  EXPECT_EQ(roster_request[0], "ROSTER");
  EXPECT_EQ(session.own_uin, 777001);
  EXPECT_STREQ(session.own_nick, u8"Тестер");
  EXPECT_STREQ(session.account_flags, "ln");
  EXPECT_EQ(session.own_status, 4);
  EXPECT_EQ(server_time_offset, 30);
  EXPECT_EQ(signin_window_double.closed, 1);
  // An accepted LOGIN is not enough to be online; the roster and READY still have to be answered.
  EXPECT_EQ(session.state, Handshake);
  // The accepted sign-in was saved, with the status it signed in with.
  EXPECT_EQ(ini_read_int("Main", "Status", -1), 4);

  send_to_client("OK\t" + roster_request[1]);
  std::vector<std::string> ready = read_fields();
  ASSERT_EQ(ready[0], "READY");
  clock_advance(1234);
  send_to_client("OK\t" + ready[1]);
  ASSERT_TRUE(pump_until([] { return session.state == Online; }));
  EXPECT_TRUE(is_online());
  // The sign-in time is taken when READY is answered. The clock moved by 1234 after LOGIN was
  // accepted, which tells the two moments apart.
  EXPECT_EQ(session.signed_in_at, StartTick + 1234);
  std::vector<std::string> status = read_fields();
  // With a status text set, STATUS goes out before INFO; in reach_online(), which sets neither
  // text nor status, INFO is the first line.
  ASSERT_EQ(status.size(), 4u);
  EXPECT_EQ(status[0], "STATUS");
  EXPECT_EQ(status[2], "occupied");
  EXPECT_EQ(status[3], u8"на связи");
  std::vector<std::string> info = read_fields();
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0], "INFO");
  EXPECT_EQ(info[2], "777001");
  EXPECT_EQ(find_pending(info[1].c_str())->kind, KIND_INFO_OWN);
}

TEST_F(SessionTest, LoginReplyWithOnlyTheTagLeavesTheNumberUnknown) {
  reach_handshake();
  std::vector<std::string> login = hello_and_login();
  send_to_client("OK\t" + login[1]);
  // The missing fields do not stop the sign-in: it goes on to the roster, with 0 standing for an
  // unknown number.
  EXPECT_EQ(read_fields()[0], "ROSTER");
  EXPECT_EQ(session.own_uin, 0);
  EXPECT_STREQ(session.account_flags, "");
}

// ---- Refusals ---------------------------------------------------------------------------

TEST_F(SessionTest, SignInRefusalsWithAKnownCodeStopForGood) {
  // A known code decides the message. The server's text is added only for 423 and 451, and a 423
  // without text leaves just the fixed beginning, trailing space included.
  struct Case {
    const char* code_and_text;
    std::string message;
  } cases[] = {
      {"\t401\tbad", "Wrong number or password. Forgot your password? Click the link above."},
      {"\t423\tWait five minutes", "Too many sign-in attempts. Wait five minutes"},
      {"\t423", "Too many sign-in attempts. "},
      {"\t451\t" "\xd0\x9d\xd0\xb5\xd1\x82", std::string("Access denied: ") + "\xcd\xe5\xf2"},  // UTF-8 in, local out
      {"\t451\t%s%n%s", "Access denied: %s%n%s"},  // server text is never a format
      {"\t505", std::string("This Zorvi version is outdated. Download the new one at ") + product_site_host()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_and_text);
    reset_session_seam_doubles();
    sound_double = SoundDouble{};
    reach_handshake();
    std::vector<std::string> login = hello_and_login();
    send_to_client("ERR\t" + login[1] + c.code_and_text);
    ASSERT_TRUE(pump_until([] { return session.state == Offline; }));
    EXPECT_TRUE(session.user_stopped);
    EXPECT_EQ(session.own_status, 7);
    EXPECT_EQ(signin_window_double.shown, 1);
    EXPECT_EQ(std::string(signin_window_double.message), c.message);
    EXPECT_EQ(sounds_played(SoundError), 1);
    EXPECT_TRUE(client_closed());
    // No attempt follows a refusal.
    clock_advance(600000);
    session_tick();
    EXPECT_EQ(session.state, Offline);
  }
}

TEST_F(SessionTest, OtherSignInRefusalsRetry) {
  // An unknown code, no code at all and a code that is not a number are all treated as passing
  // trouble.
  for (const char* code : {"\t500\toops", "", "\tx"}) {
    SCOPED_TRACE(code);
    // The failure count has to start from zero in each round, or the second one would wait 15
    // seconds where 5 are expected.
    reset_session();
    load_session_account();
    reach_handshake();
    std::vector<std::string> login = hello_and_login();
    send_to_client(std::string("ERR\t") + login[1] + code);
    ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
    EXPECT_FALSE(session.user_stopped);
    EXPECT_EQ(session.attempts, 1);
    EXPECT_EQ(session.retry_at, tick_now() + 5000);
    EXPECT_TRUE(client_closed());
  }
}

TEST_F(SessionTest, ErrorsForRosterOrReadyRetryAsALostConnection) {
  // Round 0 refuses ROSTER; round 1 accepts it and refuses the READY that follows.
  for (int failing_step = 0; failing_step < 2; failing_step++) {
    SCOPED_TRACE(failing_step);
    reset_session();
    reset_session_seam_doubles();
    load_session_account();
    reach_handshake();
    std::vector<std::string> login = hello_and_login();
    send_to_client("OK\t" + login[1] + "\t777001\tTester");
    std::vector<std::string> request = read_fields();
    if (failing_step == 1) {
      send_to_client("OK\t" + request[1]);
      request = read_fields();
      ASSERT_EQ(request[0], "READY");
    }
    send_to_client("ERR\t" + request[1] + "\t500\tbusy");
    ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
    // The accepted LOGIN had set the count to 0, so this failure is the first again.
    EXPECT_EQ(session.attempts, 1);
    EXPECT_FALSE(session.user_stopped);
    EXPECT_TRUE(client_closed());
  }
}

// ---- Server-ordered ends --------------------------------------------------------------------

TEST_F(SessionTest, ByeWithAKnownReasonStopsTheSession) {
  struct Case {
    const char* reason;
    const char* message;
  } cases[] = {
      {"kicked", "The administrator disconnected you."},
      {"banned", "Your number is blocked."},
      {"multilogin", "Someone signed in with this number from another computer (more than 4 sign-ins)."},
      {"pwchanged", "The password was changed. Sign in again."},
      {"deleted", "This number has been deleted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    reset_session_seam_doubles();
    reach_online();
    Contact* friend_contact = get_or_create_contact(4242);
    // The contact is made online after the sign-in, so that its change to 7, offline, can only
    // come from the end of the session.
    friend_contact->status = 0;
    send_to_client(std::string("BYE\t") + c.reason);
    ASSERT_TRUE(pump_until([] { return session.state == Offline; }));
    EXPECT_TRUE(session.user_stopped);
    EXPECT_EQ(session.own_status, 7);
    EXPECT_STREQ(signin_window_double.message, c.message);
    EXPECT_EQ(find_contact(4242)->status, 7) << "contacts stay online after the session ended";
    EXPECT_TRUE(client_closed());
    clock_advance(600000);
    session_tick();
    EXPECT_EQ(session.state, Offline);
  }
}

TEST_F(SessionTest, ByeWithAnyOtherReasonChangesNothing) {
  reach_online();
  // The reason must match exactly, so "KICKED" in capitals is as unknown as an empty or missing
  // one.
  for (const char* line : {"BYE", "BYE\t", "BYE\tmaintenance", "BYE\tKICKED"}) {
    SCOPED_TRACE(line);
    server_says(line);
    EXPECT_EQ(session.state, Online);
    EXPECT_FALSE(session.user_stopped);
    EXPECT_EQ(signin_window_double.shown, 0);
  }
  // The connection still carries lines both ways.
  server_says("PONG\tt1");
  clock_advance(60001);
  session_tick();
  EXPECT_EQ(read_fields()[0], "PING");
}

// ---- Keep-alive and time-outs ---------------------------------------------------------------

TEST_F(SessionTest, IdleSessionPingsAfterSixtySecondsAndGivesUpFortyFiveSecondsLater) {
  reach_online();
  // The clock has not moved since INFO went out, so exactly 60000 ms have passed since the last
  // line sent. The limit must be exceeded, not just reached.
  clock_advance(60000);
  session_tick();
  EXPECT_EQ(session.ping_tag, 0) << "PING before 60 s had passed";
  clock_advance(1);
  session_tick();
  std::vector<std::string> ping = read_fields();
  ASSERT_EQ(ping.size(), 2u);
  EXPECT_EQ(ping[0], "PING");
  // The tag field reads "t" and then the number, so the conversion starts one character in.
  EXPECT_EQ(session.ping_tag, (int32_t)atoi(ping[1].c_str() + 1));
  EXPECT_EQ(find_pending(ping[1].c_str())->kind, KIND_PING);

  // The same rule holds for the answer: at exactly 45000 ms the session stays, and one more
  // millisecond ends it.
  clock_advance(45000);
  session_tick();
  EXPECT_EQ(session.state, Online);
  clock_advance(1);
  session_tick();
  EXPECT_EQ(session.state, RetryWait);
  EXPECT_EQ(session.ping_tag, 0);
  EXPECT_EQ(session.retry_at, tick_now() + 5000);
  EXPECT_TRUE(client_closed());
}

TEST_F(SessionTest, AnsweredPingKeepsTheSessionAndTheNextOneWaitsForIdleAgain) {
  reach_online();
  for (const char* answer : {"PONG", "OK"}) {
    SCOPED_TRACE(answer);
    clock_advance(60001);
    session_tick();
    std::vector<std::string> ping = read_fields();
    ASSERT_EQ(ping[0], "PING");
    clock_advance(20000);
    server_says(std::string(answer) + "\t" + ping[1]);
    EXPECT_EQ(session.ping_tag, 0);
    // 20000 + 40000 puts the clock exactly 60 s after the PING, so the next is not due yet. Had
    // the answer not cleared the tag, the 45 s limit would have ended the session by now.
    clock_advance(40000);
    session_tick();
    EXPECT_EQ(session.state, Online);
    EXPECT_EQ(session.ping_tag, 0) << "PING sooner than 60 s after the last line sent";
  }
}

TEST_F(SessionTest, AnyLineSentPostponesThePing) {
  reach_online();
  clock_advance(50000);
  session.own_status = 2;
  send_status_code(2, "");
  EXPECT_EQ(read_fields()[0], "STATUS");
  // INFO is now 100 s old but STATUS only 50 s, and the later line counts. Another 10001 ms brings
  // it to 60001 and PING is due.
  clock_advance(50000);
  session_tick();
  EXPECT_EQ(session.ping_tag, 0);
  clock_advance(10001);
  session_tick();
  EXPECT_EQ(read_fields()[0], "PING");
}

TEST_F(SessionTest, LostConnectionWhilePingWasOutstandingDoesNotCutTheNextSession) {
  reach_online();
  clock_advance(60001);
  session_tick();
  ASSERT_EQ(read_fields()[0], "PING");
  drop_server_side();
  ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  // The first retry comes after 5 s, and the old PING has aged by as much when the new attempt
  // starts.
  clock_advance(5000);
  session_tick();
  ASSERT_EQ(session.state, Connecting);
  ASSERT_TRUE(accept_client());
  ASSERT_TRUE(pump_until([] { return session.state == Handshake; }));
  std::vector<std::string> login = hello_and_login();
  send_to_client("OK\t" + login[1] + "\t777001\tTester");
  std::vector<std::string> request = read_fields();
  send_to_client("OK\t" + request[1]);
  request = read_fields();
  send_to_client("OK\t" + request[1]);
  ASSERT_TRUE(pump_until([] { return session.state == Online; }));
  // 46 s after the old PING, 41 s after the last line sent.
  clock_advance(41000);
  // A tag left over from the old PING would have passed its 45 s limit and cut this session, while
  // 41 s without sending is too short for a new PING.
  session_tick();
  EXPECT_EQ(session.state, Online);
  EXPECT_EQ(session.ping_tag, 0);
}

TEST_F(SessionTest, OpeningAndHandshakeEachGetFortyFiveSeconds) {
  // Opening: the connect result is not handled before the limit passes.
  start_session();
  // No events are pumped between the start and the ticks, so the attempt stays open whatever the
  // socket has done.
  clock_advance(45000);
  session_tick();
  EXPECT_EQ(session.state, Connecting);
  clock_advance(1);
  session_tick();
  EXPECT_EQ(session.state, RetryWait);
  EXPECT_EQ(session.attempts, 1);
  // The late result of that attempt is stale and opens nothing.
  drain_events();
  EXPECT_EQ(session.state, RetryWait);
  EXPECT_FALSE(transport_is_open());

  // Handshake: the transport is up but the server never greets.
  clock_advance(5000);
  session_tick();
  ASSERT_EQ(session.state, Connecting);
  clock_advance(40000);          // time spent opening does not count for the handshake
  ASSERT_TRUE(accept_client());
  ASSERT_TRUE(accept_client());  // the stale attempt's connection came first
  ASSERT_TRUE(pump_until([] { return session.state == Handshake; }));
  // The attempt is now 85 s old, yet the session must stay, because the limit began anew when the
  // handshake did.
  clock_advance(45000);
  session_tick();
  EXPECT_EQ(session.state, Handshake);
  clock_advance(1);
  session_tick();
  EXPECT_EQ(session.state, RetryWait);
  EXPECT_EQ(session.attempts, 2);
  // Second failure in a row, so the second delay of the schedule applies.
  EXPECT_EQ(session.retry_at, tick_now() + 15000);
  EXPECT_TRUE(client_closed());
}

// ---- The reconnect schedule -------------------------------------------------------------------

TEST_F(SessionTest, FailedAttemptsWaitFiveFifteenThirtyThenSixtySeconds) {
  settings.port = refused_port();
  start_session();
  ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  for (uint32_t delay : {5000u, 15000u, 30000u, 60000u, 60000u, 60000u}) {
    SCOPED_TRACE(delay);
    ASSERT_EQ(session.retry_at - tick_now(), delay);
    // One millisecond early nothing may start; the next one must open the connection.
    clock_advance(delay - 1);
    session_tick();
    EXPECT_EQ(session.state, RetryWait);
    clock_advance(1);
    session_tick();
    EXPECT_EQ(session.state, Connecting);
    ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  }
  // One failure came before the loop and one in each of its six rounds.
  EXPECT_EQ(session.attempts, 7);

  // An accepted LOGIN starts the schedule over.
  settings.port = port;
  clock_advance(60000);
  session_tick();
  ASSERT_TRUE(accept_client());
  ASSERT_TRUE(pump_until([] { return session.state == Handshake; }));
  std::vector<std::string> login = hello_and_login();
  send_to_client("OK\t" + login[1] + "\t777001\tTester");
  EXPECT_EQ(read_fields()[0], "ROSTER");
  // The count is cleared as soon as LOGIN is accepted, before the session is Online, so the loss
  // that follows waits only 5 s.
  EXPECT_EQ(session.attempts, 0);
  drop_server_side();
  ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  EXPECT_EQ(session.retry_at - tick_now(), 5000u);
}

TEST_F(SessionTest, TryingAgainIsShownOnlyForTheFirstFailureBeforeAnySignIn) {
  // The message needs an open sign-in window and no known number. The first case fails twice and
  // still shows it once; the wording depends on whether the connection had opened.
  struct Case {
    bool window;
    int32_t own_uin;
    int port_kind;  // 0 refused (could not connect), 1 closed by the server after opening
    int failures;
    const char* message;
    int shown;
  } cases[] = {
      {true, 0, 0, 2, "No connection to the server. Trying again...", 1},
      {true, 0, 1, 1, "Connection lost. Trying again...", 1},
      {false, 0, 0, 1, "", 0},
      {true, 777001, 0, 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    reset_session();
    load_session_account();
    reset_session_seam_doubles();
    // Set after the resets above, which would otherwise overwrite the values of the case.
    signin_window_double.exists = c.window;
    session.own_uin = c.own_uin;
    settings.port = c.port_kind == 0 ? refused_port() : port;
    start_session();
    for (int i = 0; i < c.failures; i++) {
      if (i > 0) {
        clock_advance(session.retry_at - tick_now());
        session_tick();
      }
      if (c.port_kind == 1) {
        ASSERT_TRUE(accept_client());
        ASSERT_TRUE(pump_until([] { return session.state == Handshake; }));
        drop_server_side();
      }
      ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
    }
    EXPECT_EQ(signin_window_double.shown, c.shown);
    EXPECT_STREQ(signin_window_double.message, c.message);
  }
}

TEST_F(SessionTest, LosingAnOnlineSessionTakesEveryContactOffline) {
  reach_online();
  get_or_create_contact(4242)->status = 0;
  get_or_create_contact(4343)->status = 2;
  drop_server_side();
  ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  EXPECT_EQ(find_contact(4242)->status, 7);
  EXPECT_EQ(find_contact(4343)->status, 7);
  EXPECT_EQ(session.retry_at - tick_now(), 5000u);
  EXPECT_FALSE(session.user_stopped);
}

TEST_F(SessionTest, ConnectionLostDuringTheRosterLeavesNobodyOnline) {
  reach_handshake();
  std::vector<std::string> login = hello_and_login();
  send_to_client("OK\t" + login[1] + "\t777001\tTester");
  std::vector<std::string> roster_request = read_fields();
  ASSERT_EQ(roster_request[0], "ROSTER");
  // The line carries the tag of ROSTER, so it belongs to the list still being loaded. The contact
  // is online while the session is only in its handshake, so the loss has to take contacts offline
  // in that state too.
  server_says("CONTACT\t" + roster_request[1] + "\t4242\t0\t\tBob\tonline\t");
  ASSERT_NE(find_contact(4242), nullptr);
  ASSERT_EQ(find_contact(4242)->status, 0);
  drop_server_side();
  ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  EXPECT_EQ(find_contact(4242)->status, 7);
  // The list will not be completed after the loss, so the loading must be marked as ended.
  EXPECT_FALSE(roster.reloading);
}

TEST_F(SessionTest, RegistrationConnectionIsNeitherASignInNorRetried) {
  // A registration takes its server from connection_settings, filled here by hand, and no sign-in
  // is started.
  text_copy(connection_settings.server_host, "127.0.0.1", sizeof connection_settings.server_host);
  connection_settings.server_port = port;
  connection_settings.mode = CONNECTION_TCP;
  start_connection(true);
  ASSERT_TRUE(accept_client());
  ASSERT_TRUE(pump_until([] { return session.registration_mode; }));
  EXPECT_EQ(session.state, Offline);
  server_says("HELLO\tZorviServer\t1");  // the wizard's business, not a sign-in
  drop_server_side();
  ASSERT_TRUE(pump_until([] { return !session.registration_mode; }));
  EXPECT_EQ(session.state, Offline);
  EXPECT_EQ(session.attempts, 0);
  // Long enough for any retry of the schedule to have begun.
  clock_advance(600000);
  session_tick();
  EXPECT_EQ(session.state, Offline);
  EXPECT_FALSE(has_pending_connection());

  // A sign-in started afterwards is an ordinary one.
  reach_handshake();
  EXPECT_FALSE(session.registration_mode);
}

// ---- Signing out -------------------------------------------------------------------------------

TEST_F(SessionTest, SigningOutOnlineSendsQuitAndClosesTheConnection) {
  reach_online();
  sign_out();
  EXPECT_EQ(session.state, Offline);
  EXPECT_EQ(session.own_status, 7);
  EXPECT_TRUE(session.user_stopped);
  EXPECT_FALSE(transport_is_open());
  // QUIT must still reach the server although the client closes at once, and it goes out without a
  // tag.
  EXPECT_EQ(read_line(), "QUIT\t0");
  EXPECT_TRUE(client_closed());
}

TEST_F(SessionTest, SigningOutWhileWaitingOrConnectingStartsNothingLater) {
  for (bool connecting : {false, true}) {
    SCOPED_TRACE(connecting ? "connecting" : "retry wait");
    reset_session();
    load_session_account();
    settings.port = connecting ? port : refused_port();
    start_session();
    if (!connecting) {
      ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
    }
    sign_out();
    EXPECT_EQ(session.state, Offline);
    drain_events();  // a connect result that arrives now is stale
    bool stayed_offline = true;
    // The rounds cover 200 s of driven time, more than the longest retry delay and the 45 s
    // limits, so anything left scheduled would run.
    for (int i = 0; i < 100; i++) {
      clock_advance(2000);
      session_tick();
      pump_once();
      stayed_offline = stayed_offline && session.state == Offline && !transport_is_open();
    }
    EXPECT_TRUE(stayed_offline);
    // The connecting case reached the listener once; nothing more follows.
    if (connecting) {
      // The system completes connections to a listening socket before accept() is called, so the
      // attempt is still in the queue although the client has given it up.
      ASSERT_TRUE(accept_client());
      EXPECT_TRUE(client_closed());
    }
    EXPECT_FALSE(has_pending_connection());
  }
}

TEST_F(SessionTest, StartingAgainAfterASignOutClearsTheStopAndThePendingRequests) {
  reach_handshake();
  std::vector<std::string> login = hello_and_login();
  sign_out();
  // Signing out leaves the unanswered LOGIN in the table; the next start clears it, so a late
  // answer cannot match it.
  ASSERT_NE(find_pending(login[1].c_str()), nullptr);
  reach_handshake();
  EXPECT_FALSE(session.user_stopped);
  EXPECT_EQ(find_pending(login[1].c_str()), nullptr);
}

// ---- Bad input -----------------------------------------------------------------------------------

TEST_F(SessionTest, HostileServerLinesNeverStopTheRetrySchedule) {
  std::string huge(100000, 'x');
  std::string many_fields;
  // Far more fields than the 80 that split_line() keeps.
  for (int i = 0; i < 1000; i++) many_fields += "HELLO\t";
  const std::string lines[] = {
      "\xff\xfe\x00garbage",
      huge,
      many_fields,
      "HELLO\t\xc3\x28\t\xe2\x28\xa1\t99999999999999999999\t-5\t\xf0\x28\x8c\x28",
      "OK\tt0\t1\t2",
      "OK\tt99999999999999\t1",
      "ERR",
      "MOTD",
      "BYE\t\xc3",
      "PONG",
  };
  reach_handshake();
  for (const std::string& line : lines) send_to_client(line);
  for (int i = 0; i < 20; i++) pump_once();
  // Some of these lines may bring LOGIN out again, but none is a valid refusal or BYE, so the
  // session must not stop for good.
  EXPECT_NE(session.state, Offline);
  drop_server_side();
  ASSERT_TRUE(pump_until([] { return session.state == RetryWait; }));
  EXPECT_FALSE(session.user_stopped);
  // Jumps to the exact moment of the retry, whichever delay was chosen.
  clock_advance(session.retry_at - tick_now());
  session_tick();
  EXPECT_EQ(session.state, Connecting);
}

}  // namespace
