// The gateway session through the real transport and the platform's event
// loop, against a scripted gateway on loopback: the open, the numbered
// lines and ack, sending with its three tries, 429 and 404, the close, and
// Auto mode's single fall-back. Only the calls up to the dispatcher and the
// session are recorded; the gateway and everything below it is real.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings.h"
#include "foundation/clock.h"
#include "net/gateway.h"
#include "net/http.h"
#include "net/transport.h"
#include "unit/net/loopback_peer.h"
#include "unit/net_http/http_peer.h"

using httppeer::answer;
using httppeer::Peer;
using httppeer::Reply;
using httppeer::Request;

namespace {

// Constructed during static initialization, before gtest runs a test, so the loopback peer and the
// network layer are up before a fixture builds its Peer.
struct Started {
  Started() {
    loopback::startup();
    network_init(nullptr);
  }
} started;

// A gateway with scripted answers: the open reply, then poll and send
// answers in order; with none left a poll is held open (a long poll with
// nothing to say) and a send answers 200.
struct Script {
  // Held by the peer's handler for a whole answer, so choosing a reply and popping it from its
  // queue are one step.
  std::mutex mutex;
  // Not used up by an open: it keeps answering until a test replaces it, which is how one test can
  // run several sessions.
  Reply open = answer(200, "SID\tabc\r\n");
  std::deque<Reply> polls;
  std::deque<int> sends;
};

// Cuts the gateway method out of a target: "/api/send?sid=abc" gives "send", and a target without
// a query gives everything after "/api/". A target without "/api/" gives an empty string, which
// matches no scripted method.
std::string method_of(const Request& r) {
  std::string t = r.target;
  size_t api = t.find("/api/");
  if (api == std::string::npos) return "";
  t = t.substr(api + 5);
  return t.substr(0, t.find('?'));
}

// A reply that sets nothing but the hold flag, so the client is left waiting on an open
// connection.
Reply held() {
  Reply reply;
  reply.hold = true;
  return reply;
}

struct Recorder {
  std::vector<std::string> lines;
  std::vector<int> failures;
  int ready = 0;
  int tcp_failures = 0;  // MSG_CONNECT_FAILED for a TCP attempt
};
// The transport links are plain function pointers with no room for a context, so the callbacks
// find the current test's recorder here. SetUp sets it and TearDown clears it after the last
// events have run.
Recorder* rec = nullptr;

void record_line(const char* line, int length) { rec->lines.emplace_back(line, length); }
void record_ready() { ++rec->ready; }
void record_failure(int reason) { rec->failures.push_back(reason); }

// Counts the failure before passing the message on, so the comparison uses the generation as it
// stood when the message was taken. The two casts cut wparam to 32 bits and read them as signed,
// which lets it compare with a generation such as -1.
void handle(uint32_t message, msg_wparam wparam, msg_lparam lparam) {
  if (rec && message == MSG_CONNECT_FAILED && lparam == 1 && (int32_t)(uint32_t)wparam == transport_generation())
    ++rec->tcp_failures;
  on_network_message(message, wparam, lparam);
}

class GatewaySession : public testing::Test {
 protected:
  // The handler captures the fixture and answers by method name, taking scripted replies from the
  // front of their queues. Replies are returned as copies, so nothing refers to the script once
  // the lock is released.
  GatewaySession()
      : peer([this](const Request& r) {
          std::lock_guard<std::mutex> lock(script.mutex);
          std::string method = method_of(r);
          if (method == "open") return script.open;
          if (method == "poll") {
            // Holding the poll once the script runs out keeps the session open and quiet, so a
            // test can count polls without new ones piling up.
            if (script.polls.empty()) return held();
            Reply reply = script.polls.front();
            script.polls.pop_front();
            return reply;
          }
          if (method == "send" && !script.sends.empty()) {
            int status = script.sends.front();
            script.sends.pop_front();
            return answer(status, "");
          }
          // Reached by close, by a send with no scripted status left and by an unknown method.
          return answer(200, "");
        }) {}

  void SetUp() override {
    rec = &recorder;
    // The first three links lead to the recorder and the last three to the real gateway, so the
    // code under test runs unchanged between them.
    transport_links = TransportLinks{record_line, record_ready, record_failure, nullptr,
                                     gateway_start,   gateway_close, gateway_send_line};
    connection_settings = ConnectionSettings{};
    text_copy(connection_settings.server_host, "127.0.0.1", sizeof connection_settings.server_host);
    // Goes straight to the gateway without a TCP attempt; the Auto mode tests override this before
    // they connect.
    connection_settings.mode = CONNECTION_HTTP;
    // The port is known here because the peer is a member and was built before SetUp ran.
    std::string base = "http://127.0.0.1:" + std::to_string(peer.port()) + "/api/";
    text_copy(settings.gateway, base.c_str(), sizeof settings.gateway);
  }
  // The order matters: stop, let the gateway threads end, then drain what they posted while the
  // recorder and links are still in place. Resetting the links or clearing rec earlier would leave
  // late messages without a receiver.
  void TearDown() override {
    stop_transport(false);
    pump_until([] { return gateway_threads_alive() == 0; });
    platform_run_events(20, handle);
    EXPECT_EQ(gateway_threads_alive(), 0);
    transport_links_reset();
    clock_release();
    settings.gateway[0] = 0;
    rec = nullptr;
  }

  // Runs the event loop until done() holds (bounded real time); with a
  // driven clock every round moves it on, so pauses in the gateway end.
  bool pump_until(const std::function<bool()>& done, int limit_ms = 10000) {
    // Measured with the platform's ticks and not the driven clock, so advancing the clock does not
    // eat up the limit. The unsigned difference stays right when the tick counter wraps.
    uint32_t start = platform_tick_ms();
    while (!done()) {
      if (platform_tick_ms() - start > (uint32_t)limit_ms) return false;
      if (driven) clock_advance(100);
      platform_run_events(20, handle);
    }
    return true;
  }
  // Both tests that use this call it before open_session, so the session runs on the driven clock
  // from its start. Setting driven is what makes pump_until advance it.
  void drive_clock() {
    clock_drive(5000, 1700000000);
    driven = true;
  }
  // Keeps the peer's order, so index n is the nth request of that method in the test, counted over
  // all its sessions.
  std::vector<Request> requests_of(const std::string& method) {
    std::vector<Request> out;
    for (const Request& r : peer.requests())
      if (method_of(r) == method) out.push_back(r);
    return out;
  }
  // Counts from the start of the test, not from the call: after three sends, waiting for three
  // more means asking for 6.
  bool wait_for(const std::string& method, size_t n) {
    return pump_until([&] { return requests_of(method).size() >= n; });
  }
  // Waits for exactly one ready, so a test that opens a second session has to set recorder.ready
  // back to 0 first.
  void open_session() {
    start_connection(false);
    ASSERT_TRUE(pump_until([&] { return recorder.ready == 1; }));
    ASSERT_STREQ(transport_name(), "HTTP");
  }
  // Joins the bodies because the number of posts is not fixed: two queued lines may travel
  // together or apart.
  std::string sent_bytes() {
    std::string all;
    for (const Request& r : requests_of("send")) all += r.body;
    return all;
  }

  Script script;
  Recorder recorder;
  // Declared after script, so it is destroyed before it; the handler uses script for as long as
  // the peer lives.
  Peer peer;
  bool driven = false;
};

TEST_F(GatewaySession, OpenDispatchesItsLinesInOrderAndPollsWithSidAndAck) {
  // The SID line ends in CR LF and the numbered ones in LF alone; both must be taken. The numbers
  // are stripped before dispatch, and the last one, 2, comes back as the ack of the first poll.
  script.open = answer(200, "SID\tabc\r\n1\tHELLO\tPellin\t1\t1700000000\n2\tMOTD\n");
  open_session();
  ASSERT_TRUE(pump_until([&] { return recorder.lines.size() == 2; }));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"HELLO\tPellin\t1\t1700000000", "MOTD"}));
  ASSERT_TRUE(wait_for("poll", 1));
  EXPECT_EQ(requests_of("poll")[0].target, "/api/poll?sid=abc&ack=2");
  EXPECT_EQ(requests_of("poll")[0].method, "GET");
  Request open = requests_of("open")[0];
  EXPECT_EQ(open.method, "POST");
  EXPECT_NE(open.head.find("Content-Length: 0\r\n"), std::string::npos);
}

// The UI thread's queue is bounded; an answer that arrives while it is full
// waits for room: neither the open nor a line of it is lost.
TEST_F(GatewaySession, AnAnswerArrivingWhileTheQueueIsFullWaitsForRoom) {
  script.open = answer(200, "SID\tabc\n1\tA\n2\tB\n3\tC\n");
  // The count is capped at 20000 so that the filling ends even if the queue never refuses a
  // message.
  int filled = 0;
  while (filled < 20000 && platform_post(MSG_TRAY, 0, 0)) ++filled;
  start_connection(false);
  // The gateway has read the whole open reply once the server's side of
  // that connection is gone; nothing has been taken from the queue yet.
  uint32_t start = platform_tick_ms();
  // Sleeps instead of calling pump_until, which would take messages out and make the room this
  // test must withhold.
  while ((requests_of("open").empty() || peer.open_connections() > 0) && platform_tick_ms() - start < 5000)
    platform_sleep_ms(2);
  platform_sleep_ms(20);  // and a margin for it to try posting
  ASSERT_TRUE(pump_until([&] { return recorder.ready == 1 && recorder.lines.size() == 3; }));
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(wait_for("poll", 1));
}

TEST_F(GatewaySession, ARepeatedLineIsDispatchedOnceAndTheNextPollAcknowledgesIt) {
  script.open = answer(200, "SID\tabc\n5\tA\n");
  // 5 was already delivered by the open and 6 comes twice within one answer, so both kinds of
  // repeat are covered. Only B is new, and the ack moves from 5 to 6.
  script.polls.push_back(answer(200, "5\tA\n6\tB\n6\tB\n"));
  open_session();
  ASSERT_TRUE(wait_for("poll", 2));
  ASSERT_TRUE(pump_until([&] { return recorder.lines.size() >= 2; }));
  // One more round gives a wrongly repeated line the chance to show up before the exact
  // comparison.
  platform_run_events(20, handle);
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(requests_of("poll")[0].target, "/api/poll?sid=abc&ack=5");
  EXPECT_EQ(requests_of("poll")[1].target, "/api/poll?sid=abc&ack=6");
}

TEST_F(GatewaySession, QueuedLinesArePostedToSend) {
  open_session();
  EXPECT_EQ(transport_send_line("PING\t0"), 1);
  EXPECT_EQ(transport_send_line(u8"MSG\t4\t1001\tпривет"), 1);
  // The first line is 7 bytes with its LF and the second 24, since the six Cyrillic letters take
  // two bytes each. The first alone cannot reach the bound of 28, so both have arrived when the
  // wait ends.
  ASSERT_TRUE(pump_until([&] { return sent_bytes().size() >= 7 + 1 + 20; }));
  EXPECT_EQ(sent_bytes(), std::string("PING\t0\n") + u8"MSG\t4\t1001\tпривет\n");
  for (const Request& r : requests_of("send")) {
    EXPECT_EQ(r.target, "/api/send?sid=abc");
    EXPECT_EQ(r.method, "POST");
  }
}

TEST_F(GatewaySession, SendTriesThreeTimesThenDropsTheBytes) {
  drive_clock();
  // The first two tries fail and the third succeeds, so the same body must appear three times. The
  // driven clock spares the test the real pauses between tries.
  script.sends = {500, 429, 200};
  open_session();
  transport_send_line("A");
  ASSERT_TRUE(wait_for("send", 3));
  for (const Request& r : requests_of("send")) EXPECT_EQ(r.body, "A\n");

  script.sends = {500, 500, 500};
  transport_send_line("B");
  ASSERT_TRUE(wait_for("send", 6));
  // After three failed tries B is gone: the next post carries C alone.
  transport_send_line("C");
  ASSERT_TRUE(wait_for("send", 7));
  // Sends 0 to 2 carried A and 3 to 5 carried B, so index 6 is the first post after B was given
  // up.
  std::vector<Request> sends = requests_of("send");
  for (int i = 3; i < 6; i++) EXPECT_EQ(sends[i].body, "B\n");
  EXPECT_EQ(sends[6].body, "C\n");
  // Losing the bytes does not end the session: no failure is reported for it.
  EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(GatewaySession, SendAnswered404DropsTheConnectionAndClosesTheSession) {
  script.sends = {404};
  open_session();
  transport_send_line("PING\t0");
  ASSERT_TRUE(pump_until([&] { return !recorder.failures.empty(); }));
  EXPECT_EQ(recorder.failures, std::vector<int>{REASON_GATEWAY_UNKNOWN});
  EXPECT_STREQ(transport_name(), "-");
  ASSERT_TRUE(wait_for("close", 1));
  EXPECT_EQ(requests_of("close")[0].target, "/api/close?sid=abc");
  // With the gateway threads gone no further try can come, so the count of sends below is final.
  ASSERT_TRUE(pump_until([] { return gateway_threads_alive() == 0; }));
  EXPECT_EQ(requests_of("send").size(), 1u);  // a 404 is not tried again
}

TEST_F(GatewaySession, PollAnswered429ThenLinesKeepsTheSession) {
  drive_clock();
  script.polls = {answer(429, ""), answer(200, "1\tX\n")};
  open_session();
  ASSERT_TRUE(pump_until([&] { return recorder.lines.size() == 1; }));
  EXPECT_EQ(recorder.lines[0], "X");
  ASSERT_TRUE(wait_for("poll", 3));
  EXPECT_EQ(requests_of("poll")[2].target, "/api/poll?sid=abc&ack=1");
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_STREQ(transport_name(), "HTTP");
}

struct PollFailure {
  const char* name;
  Reply reply;
  int reason;
};

TEST_F(GatewaySession, AFailedPollDropsIntoTheRetrySchedule) {
  Reply garbage;
  // Set as raw bytes without answer(), so the client sees no status line at all.
  garbage.bytes = "SID\tnot http at all\n";
  Reply cut;
  // Announces 100 bytes but sends 11, ending inside a line with no LF.
  cut.bytes = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n7\tHALF A LI";
  const PollFailure cases[] = {
      {"unknown_session", answer(404, ""), REASON_GATEWAY_UNKNOWN},
      {"server_error", answer(500, ""), REASON_CONNECT_FAILED},
      {"garbage", garbage, REASON_CONNECT_FAILED},
      {"closed_mid_body", cut, REASON_CONNECT_FAILED},
  };
  for (const PollFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so rec still points at it; without the reset, the failures of the case
    // before would satisfy the wait below.
    recorder = Recorder{};
    {
      std::lock_guard<std::mutex> lock(script.mutex);
      script.polls = {c.reply};
    }
    start_connection(false);
    ASSERT_TRUE(pump_until([&] { return !recorder.failures.empty(); }));
    EXPECT_EQ(recorder.ready, 1);
    EXPECT_EQ(recorder.failures, std::vector<int>{c.reason});
    EXPECT_TRUE(recorder.lines.empty());  // half a line is never dispatched
    EXPECT_STREQ(transport_name(), "-");
    // The old session has to be gone before the next case is scripted, or one of its threads might
    // take the reply meant for the new one.
    ASSERT_TRUE(pump_until([] { return gateway_threads_alive() == 0; }));
  }
}

TEST_F(GatewaySession, ARefusedOrMalformedOpenFailsTheAttempt) {
  // A refusal, a 200 whose first line is not SID, and a SID line with an empty id: a good status
  // alone does not open a session.
  const Reply cases[] = {answer(503, ""), answer(200, "HELLO\tPellin\n"), answer(200, "SID\t\n")};
  for (const Reply& reply : cases) {
    SCOPED_TRACE(reply.bytes);
    recorder = Recorder{};
    {
      std::lock_guard<std::mutex> lock(script.mutex);
      script.open = reply;
    }
    start_connection(false);
    ASSERT_TRUE(pump_until([&] { return !recorder.failures.empty(); }));
    EXPECT_EQ(recorder.failures, std::vector<int>{REASON_CONNECT_FAILED});
    EXPECT_EQ(recorder.ready, 0);
    ASSERT_TRUE(pump_until([] { return gateway_threads_alive() == 0; }));
  }
  // Checked after the loop because the peer's request list covers all three attempts.
  EXPECT_TRUE(requests_of("poll").empty());
  EXPECT_TRUE(requests_of("close").empty());  // no sid, nothing to close
}

TEST_F(GatewaySession, AutoModeFallsBackToTheGatewayAfterOneRefusedTcpAttempt) {
  connection_settings.mode = CONNECTION_AUTO;
  // Nothing accepts connections on this port, so the TCP attempt fails and Auto mode has to turn
  // to the gateway.
  connection_settings.server_port = loopback::refused_port();
  script.open = answer(200, "SID\tabc\n1\tHELLO\tPellin\t1\t1\n");
  start_connection(false);
  ASSERT_TRUE(pump_until([&] { return recorder.ready == 1 && recorder.lines.size() == 1; }));
  EXPECT_EQ(recorder.tcp_failures, 1);
  EXPECT_EQ(requests_of("open").size(), 1u);
  EXPECT_STREQ(transport_name(), "HTTP");
  EXPECT_TRUE(recorder.failures.empty());
}

TEST_F(GatewaySession, AutoModeWithBothFailingReportsOnceForTheSchedule) {
  connection_settings.mode = CONNECTION_AUTO;
  connection_settings.server_port = loopback::refused_port();
  script.open = answer(503, "");
  start_connection(false);
  ASSERT_TRUE(pump_until([&] { return !recorder.failures.empty(); }));
  // Waiting for the threads and then running the loop once more lets a second report arrive if
  // there is one. The refused TCP attempt is counted in tcp_failures but must not reach
  // record_failure on its own.
  ASSERT_TRUE(pump_until([] { return gateway_threads_alive() == 0; }));
  platform_run_events(20, handle);
  EXPECT_EQ(recorder.failures, std::vector<int>{REASON_CONNECT_FAILED});
  EXPECT_EQ(recorder.tcp_failures, 1);
  EXPECT_EQ(requests_of("open").size(), 1u);
}

TEST_F(GatewaySession, CloseTellsTheServerAndEndsEveryThreadEvenDuringALongPoll) {
  open_session();
  ASSERT_TRUE(wait_for("poll", 1));  // held by the server
  EXPECT_EQ(gateway_threads_alive(), 2);
  transport_send_line("QUIT");
  stop_transport(true);
  ASSERT_TRUE(wait_for("close", 1));
  EXPECT_EQ(requests_of("close")[0].target, "/api/close?sid=abc");
  ASSERT_TRUE(pump_until([] { return gateway_threads_alive() == 0; }));
  // The peer would hold the poll open, so its connection going away shows that the client hung up.
  ASSERT_TRUE(pump_until([&] { return peer.open_connections() == 0; }));
  // A line queued just before the close still reaches the server.
  EXPECT_EQ(sent_bytes(), "QUIT\n");
  // -1 stands for no session, and a line offered now is turned down with 0 instead of being
  // queued.
  EXPECT_EQ(gateway_generation(), -1);
  EXPECT_EQ(transport_send_line("PING\t0"), 0);
}

TEST_F(GatewaySession, AnOpenAnsweredAfterTheUserGaveUpIsIgnored) {
  script.open = held();
  start_connection(false);
  ASSERT_TRUE(wait_for("open", 1));
  // The open is still unanswered here, so the gateway thread must give up waiting for it. Neither
  // ready nor a failure may be reported for an attempt the user has ended.
  stop_transport(false);
  ASSERT_TRUE(pump_until([] { return gateway_threads_alive() == 0; }));
  platform_run_events(50, handle);
  EXPECT_EQ(recorder.ready, 0);
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_TRUE(requests_of("poll").empty());
}

TEST_F(GatewaySession, ANewAttemptStartsAFreshSessionWithAckFromZero) {
  script.open = answer(200, "SID\tfirst\n9\tA\n");
  open_session();
  ASSERT_TRUE(wait_for("poll", 1));
  {
    std::lock_guard<std::mutex> lock(script.mutex);
    script.open = answer(200, "SID\tsecond\n");
  }
  // open_session waits for ready to be exactly 1, and the first session already counted one.
  recorder.ready = 0;
  open_session();
  ASSERT_TRUE(wait_for("poll", 2));
  EXPECT_EQ(requests_of("poll")[1].target, "/api/poll?sid=second&ack=0");
  ASSERT_TRUE(wait_for("close", 1));
  // The test never stops the first session itself: starting the second attempt is what closes it.
  EXPECT_EQ(requests_of("close")[0].target, "/api/close?sid=first");
}

TEST_F(GatewaySession, ASidWithUnsafeBytesIsEscapedInTheUrl) {
  // Sent unescaped, the & would end the sid parameter and the space would break the request line,
  // so they become %26 and %20, and = becomes %3D.
  script.open = answer(200, "SID\ta b&c=d\n");
  open_session();
  ASSERT_TRUE(wait_for("poll", 1));
  EXPECT_EQ(requests_of("poll")[0].target, "/api/poll?sid=a%20b%26c%3Dd&ack=0");
}

}  // namespace
