// The transport: splitting received bytes into lines, the generation rule
// for late worker results, the Auto fallback to the gateway, and a real
// TCP connection through the platform's event loop to a scripted peer.
// The upward calls (dispatcher, session, gateway) are recorded through
// transport_links; everything below them is the real code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "net/gateway.h"
#include "net/proxy.h"
#include "net/transport.h"
#include "unit/net/loopback_peer.h"

using namespace loopback;

namespace {

// Runs during static initialization, ahead of the fixture's first stop_transport and of any
// connection a test starts.
struct NetworkStarted {
  NetworkStarted() {
    loopback::startup();
    network_init(nullptr);
  }
} network_started;

// Everything the transport reports upward ends up here. Ready and registration share one list so
// that a test can check their order, not just that both happened.
struct Recorder {
  std::vector<std::string> lines;
  std::vector<int> failures;
  std::vector<std::string> events;  // ready / registration, in order
  int gateway_starts = 0;
  int gateway_closes = 0;
  bool gateway_available = true;
  std::vector<std::string> gateway_sent;
  // Called from inside the dispatch of a line, which lets a test drop, stop or feed the transport
  // while process_rx is still running.
  std::function<void(const std::string&)> on_line;
};
// The links are plain functions without a context argument, so they find the running test's
// recorder through this pointer. It is valid only from SetUp to TearDown.
Recorder* rec = nullptr;

void record_line(const char* line, int length) {
  // The text is copied by length, so it does not depend on the receive buffer afterwards. The line
  // is stored before on_line runs, and the callback gets a reference into the vector, which a
  // further append may invalidate.
  rec->lines.emplace_back(line, length);
  if (rec->on_line) rec->on_line(rec->lines.back());
}
void record_ready() { rec->events.push_back("ready"); }
void record_failure(int reason) { rec->failures.push_back(reason); }
void record_registration() { rec->events.push_back("registration"); }
bool record_gateway_start() {
  ++rec->gateway_starts;
  return rec->gateway_available;
}
void record_gateway_close() { ++rec->gateway_closes; }
bool record_gateway_send(const char* line, int length) {
  rec->gateway_sent.emplace_back(line, length);
  return true;
}

void handle(uint32_t message, msg_wparam wparam, msg_lparam lparam) { on_network_message(message, wparam, lparam); }

// Runs the event loop until done() holds or a bounded real time passed.
bool pump_until(const std::function<bool()>& done, int limit_ms = 5000) {
  uint32_t start = platform_tick_ms();
  while (!done()) {
    // The unsigned difference stays right when the 32-bit counter wraps: from 0xFFFFFFF0 to 0x10
    // it gives 32.
    if (platform_tick_ms() - start > (uint32_t)limit_ms) return false;
    // Results of worker threads and socket events arrive only as messages through handle, so
    // nothing would change while waiting without this call.
    platform_run_events(20, handle);
  }
  return true;
}

// The transport, its links and the connection settings are globals shared by all tests, so the
// fixture puts them into a known state before each test and detaches the recorder after it.
class TransportTest : public testing::Test {
 protected:
  void SetUp() override {
    rec = &recorder;
    transport_links = TransportLinks{record_line, record_ready, record_failure, record_registration,
                                     record_gateway_start, record_gateway_close, record_gateway_send};
    // The links must be in place first, because stopping can call the gateway's close link. The
    // recorder is cleared afterwards, so such a call does not count towards the test.
    stop_transport(false);
    recorder = Recorder{};
    connection_settings = ConnectionSettings{};
    text_copy(connection_settings.server_host, "127.0.0.1", sizeof connection_settings.server_host);
    connection_settings.mode = CONNECTION_TCP;
  }
  void TearDown() override {
    stop_transport(false);
    // Whatever was still in flight is stale now and must be dropped quietly.
    platform_run_events(20, handle);
    // The links go back only after the last events have run, and rec is cleared last: a callback
    // arriving with rec already null would crash.
    transport_links_reset();
    rec = nullptr;
  }
  // Feeds one received segment the way FD_READ does.
  void feed(const std::string& segment) {
    // No socket is involved, so the splitting tests work without an open transport.
    buffer_append(&g_transport.rx, segment.data(), (int)segment.size());
    process_rx();
  }
  void connect_to(int port, bool registration = false) {
    connection_settings.server_port = port;
    // Returns before the outcome is known; callers have to pump events until a ready or a failure
    // is recorded.
    start_connection(registration);
  }
  Recorder recorder;
};

// ---- Splitting -------------------------------------------------------------------

struct SplitCase {
  const char* name;
  std::vector<std::string> segments;
  // The test reads one entry for every segment, so both lists need the same length. The entries
  // are cumulative: a segment that completes no line repeats the previous list.
  std::vector<std::vector<std::string>> after_each;  // all lines dispatched so far
};

std::vector<SplitCase> split_cases() {
  // The two lengths sit on either side of the limit: 40000 bytes still form a line, 40001 without
  // an LF are dropped.
  std::string long_40000(40000, 'a');
  std::string long_40001(40001, 'b');
  // With the ending split between CR and LF, "OK\t5\r" yields nothing yet; the LF of the next
  // segment completes "OK\t5", and "NEXT" stays buffered because it has no ending. After an
  // over-long rest the transport has to remember that it is discarding: "tail\n" belongs to the
  // dropped line and must not show up as a line of its own.
  return {
      {"line_over_two_segments", {"MSG\t1\tpart", "ial\n"}, {{}, {"MSG\t1\tpartial"}}},
      {"two_lines_in_one_segment", {"A\tx\nB\ty\n"}, {{"A\tx", "B\ty"}}},
      {"crlf_and_lf_give_the_same_text", {"PING\r\nPING\n"}, {{"PING", "PING"}}},
      {"empty_lines_are_not_dispatched", {"\n\r\n\nX\n"}, {{"X"}}},
      {"inner_cr_is_kept", {"A\rB\n"}, {{"A\rB"}}},
      {"line_ending_split_between_cr_and_lf", {"OK\t5\r", "\nNEXT"}, {{}, {"OK\t5"}}},
      {"a_40000_byte_line_is_still_a_line", {long_40000, "\n"}, {{}, {long_40000}}},
      // Over the limit without an LF: thrown away, and its tail up to the
      // next LF with it; the connection goes on.
      {"over_40000_without_lf_is_dropped_with_its_tail", {long_40001, "tail\nNEXT\n"}, {{}, {"NEXT"}}},
      {"lines_before_an_over_long_rest_still_count", {"OK\n" + long_40001, "\nAFTER\n"}, {{"OK"}, {"OK", "AFTER"}}},
  };
}

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// TransportTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Split : public TransportTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(Split, DispatchesEachCompleteLineOnceInOrder) {
  const SplitCase& c = GetParam();
  for (size_t i = 0; i < c.segments.size(); ++i) {
    feed(c.segments[i]);
    // Comparing after every segment, not just at the end, also catches a line dispatched too early
    // or twice.
    EXPECT_EQ(recorder.lines, c.after_each[i]) << "after segment " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(ProcessRx, Split, testing::ValuesIn(split_cases()),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The connection is dropped while "SECOND" and "THIRD" already lie complete in the buffer.
// process_rx has to notice this when the callback returns, and the cleared buffer shows that
// nothing waits for a later call.
TEST_F(TransportTest, ALineThatDropsTheConnectionEndsTheSegment) {
  recorder.on_line = [](const std::string& line) {
    if (line == "BYE") drop_connection(REASON_CONNECTION_LOST);
  };
  feed("BYE\nSECOND\nTHIRD\n");
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"BYE"});
  EXPECT_EQ(recorder.failures, std::vector<int>{REASON_CONNECTION_LOST});
  EXPECT_EQ(g_transport.rx.length, 0);
}

TEST_F(TransportTest, ARestartFromTheDispatcherKeepsNothingOfTheOldStream) {
  int32_t before = g_transport.generation;
  recorder.on_line = [](const std::string& line) {
    if (line == "ERR") stop_transport(false);
  };
  feed("ERR\nLEFT\nOVER");
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"ERR"});
  EXPECT_NE(g_transport.generation, before);
  EXPECT_EQ(g_transport.rx.length, 0);
  // Fresh data proves that no state is left behind: a kept "OVER" would turn this line into
  // "OVERFRESH", and a dispatching mark left set would hold it back.
  feed("FRESH\n");
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"ERR", "FRESH"}));
}

// A dispatcher that runs a modal loop lets socket messages in: the nested
// call returns at once and the outer one carries on with the new bytes.
TEST_F(TransportTest, NestedProcessingWaitsForTheOuterCall) {
  // The inner feed appends "INNER\n" behind the "AFTER\n" that is still waiting, so arrival order
  // is kept although the call is nested.
  recorder.on_line = [this](const std::string& line) {
    if (line == "MODAL") feed("INNER\n");
  };
  feed("MODAL\nAFTER\n");
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"MODAL", "AFTER", "INNER"}));
  // If this stayed above zero, every later call would look nested and dispatch nothing.
  EXPECT_EQ(g_transport.dispatching, 0);
}

// ---- Generation ------------------------------------------------------------------

TEST_F(TransportTest, ALateConnectResultIsDroppedAndItsSocketClosed) {
  // The peer accepts nothing but the end of stream, so the abandoned connection must be closed
  // without having sent a byte.
  ScriptedPeer peer({expect_eof()});
  connect_to(peer.port());
  stop_transport(false);  // the user gave up before the connect thread finished
  EXPECT_TRUE(pump_until([&] { return peer.done(); }));
  EXPECT_TRUE(peer.finish()) << peer.error();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_FALSE(transport_is_open());
}

TEST_F(TransportTest, StaleMessagesChangeNothing) {
  // Stopping moves the transport on to a new generation, so messages carrying this number count as
  // late.
  int32_t old_generation = g_transport.generation;
  stop_transport(false);
  char* line = text_dup("MSG\tstale");  // freed by the handler even when stale
  const uint32_t messages[] = {MSG_CONNECT_FAILED, MSG_TRANSPORT_FAILED, MSG_GATEWAY_LINE, MSG_CONNECTED};
  for (uint32_t message : messages) {
    // The meaning of lparam depends on the message: an allocated text for a gateway line, -1 for a
    // connection that has no socket because it runs over the gateway, and a plain number for the
    // two failures.
    msg_lparam lparam = message == MSG_GATEWAY_LINE ? (msg_lparam)line : message == MSG_CONNECTED ? -1 : 2;
    // A stale message still counts as handled and returns true; false is for messages that are not
    // the network's, like MSG_TRAY below. The cast through uint32_t avoids sign extension where
    // msg_wparam is wider.
    EXPECT_TRUE(on_network_message(message, (msg_wparam)(uint32_t)old_generation, lparam));
  }
  EXPECT_TRUE(recorder.lines.empty());
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_FALSE(transport_is_open());
  EXPECT_FALSE(on_network_message(MSG_TRAY, 0, 0));
}

TEST_F(TransportTest, NothingOpenMeansNothingSent) {
  EXPECT_EQ(transport_send_line("PING\tt1"), 0);
  EXPECT_STREQ(transport_name(), "-");
}

// ---- Auto mode and the gateway -----------------------------------------------------

TEST_F(TransportTest, AutoFallsBackToTheGatewayOnceThenFails) {
  connection_settings.mode = CONNECTION_AUTO;
  connect_to(refused_port());
  // Waiting for either outcome makes a wrongly reported failure show at once instead of after the
  // time limit.
  ASSERT_TRUE(pump_until([&] { return recorder.gateway_starts > 0 || !recorder.failures.empty(); }));
  EXPECT_EQ(recorder.gateway_starts, 1);
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_TRUE(g_transport.gateway_tried);
  // The gateway's open fails too: the session hears of the attempt once.
  on_network_message(MSG_CONNECT_FAILED, (msg_wparam)(uint32_t)g_transport.generation, 2);
  EXPECT_EQ(recorder.gateway_starts, 1);
  EXPECT_EQ(recorder.failures, std::vector<int>{REASON_CONNECT_FAILED});
}

TEST_F(TransportTest, TcpOnlyAndAutoWithoutAGatewayReportTheFailure) {
  struct Case {
    int mode;
    bool gateway_linked;
    int gateway_starts;
  } cases[] = {{CONNECTION_TCP, true, 0}, {CONNECTION_AUTO, false, 0}};
  for (const Case& c : cases) {
    recorder = Recorder{};
    // A null link stands for a program without a gateway, in which case Auto has nothing to fall
    // back to and must report the failure like plain TCP.
    transport_links.gateway_start = c.gateway_linked ? record_gateway_start : nullptr;
    connection_settings.mode = c.mode;
    connect_to(refused_port());
    EXPECT_TRUE(pump_until([&] { return !recorder.failures.empty(); })) << "mode " << c.mode;
    EXPECT_EQ(recorder.failures, std::vector<int>{REASON_CONNECT_FAILED}) << "mode " << c.mode;
    EXPECT_EQ(recorder.gateway_starts, c.gateway_starts) << "mode " << c.mode;
  }
}

TEST_F(TransportTest, GatewayModeCarriesLinesBothWays) {
  connection_settings.mode = CONNECTION_HTTP;
  start_connection(false);
  EXPECT_EQ(recorder.gateway_starts, 1);
  int32_t generation = g_transport.generation;
  // The recorded gateway never connects by itself, so the test posts its result: -1 in place of a
  // socket makes the transport run over HTTP.
  on_network_message(MSG_CONNECTED, (msg_wparam)(uint32_t)generation, -1);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"ready"});
  EXPECT_STREQ(transport_name(), "HTTP");
  EXPECT_EQ(transport_send_line("LANG\ten"), 1);
  EXPECT_EQ(recorder.gateway_sent, std::vector<std::string>{"LANG\ten"});
  // The handler takes ownership of the text and frees it, so it has to be an allocated copy and
  // not a literal.
  on_network_message(MSG_GATEWAY_LINE, (msg_wparam)(uint32_t)generation, (msg_lparam)text_dup("HELLO\t1"));
  EXPECT_EQ(recorder.lines, std::vector<std::string>{"HELLO\t1"});
  on_network_message(MSG_TRANSPORT_FAILED, (msg_wparam)(uint32_t)generation, REASON_GATEWAY_UNKNOWN);
  EXPECT_EQ(recorder.failures, std::vector<int>{REASON_GATEWAY_UNKNOWN});
  // Only a lower bound, because the number of close calls is not part of what is promised.
  EXPECT_GE(recorder.gateway_closes, 1);
  EXPECT_FALSE(transport_is_open());
}

// The real gateway behind the fallback: after the refused TCP attempt it asks
// the gateway URL to open a session, once; a refused open is the end of the
// attempt for the session.
TEST_F(TransportTest, AutoFallbackOpensTheRealGatewayOnce) {
  struct Case {
    const char* reply;
    bool opens;
  } cases[] = {{"HTTP/1.0 503 Busy\r\nContent-Length: 0\r\n\r\n", false},
               {"HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nSID\tg42\n", true}};
  char saved_gateway[sizeof settings.gateway];
  // settings outlives the fixture, so the old URL is put back at the end. The loop uses only
  // EXPECT checks for that reason: a failing ASSERT would return before the restore.
  text_copy(saved_gateway, settings.gateway, sizeof saved_gateway);
  for (const Case& c : cases) {
    recorder = Recorder{};
    // Brings back the real gateway functions; only the three calls towards dispatcher and session
    // are recorded after this.
    transport_links_reset();
    transport_links.dispatch_line = record_line;
    transport_links.transport_ready = record_ready;
    transport_links.connection_failed = record_failure;
    ScriptedPeer gateway({expect_head("POST /api/open HTTP/1.0\r\n"), send(c.reply), close_now()});
    std::string url = "http://127.0.0.1:" + std::to_string(gateway.port()) + "/api/";
    text_copy(settings.gateway, url.c_str(), sizeof settings.gateway);
    connection_settings.mode = CONNECTION_AUTO;
    connect_to(refused_port());
    EXPECT_TRUE(pump_until([&] { return !recorder.events.empty() || !recorder.failures.empty(); })) << c.reply;
    EXPECT_TRUE(gateway.finish()) << gateway.error();
    if (c.opens) {
      EXPECT_EQ(recorder.events, std::vector<std::string>{"ready"});
      EXPECT_STREQ(transport_name(), "HTTP");
      EXPECT_TRUE(recorder.failures.empty());
    } else {
      EXPECT_EQ(recorder.failures, std::vector<int>{REASON_CONNECT_FAILED});
      EXPECT_TRUE(recorder.events.empty());
    }
    // The second case needs a clean start, and after a successful open the gateway would otherwise
    // go on running. A generation of -1 shows that it has stopped.
    stop_transport(false);
    EXPECT_EQ(gateway_generation(), -1);
  }
  text_copy(settings.gateway, saved_gateway, sizeof settings.gateway);
}

// A gateway still opening has no open transport yet, but its threads must
// stop when the user gives up.
TEST_F(TransportTest, StoppingWhileTheGatewayOpensStopsIt) {
  connection_settings.mode = CONNECTION_HTTP;
  // The recorded start reports success but no MSG_CONNECTED follows, which keeps the gateway in
  // its opening state.
  start_connection(false);
  ASSERT_FALSE(transport_is_open());
  stop_transport(false);
  EXPECT_EQ(recorder.gateway_closes, 1);
}

// ---- A real TCP connection ---------------------------------------------------------

TEST_F(TransportTest, TcpCarriesLinesBothWaysUntilThePeerCloses) {
  // "HEL" and "LO\t1\r\n" are sent separately and have to come out as one line without its CR. In
  // the other direction the peer expects the LF that transport_send_line adds to each line.
  ScriptedPeer peer({expect("LANG\ten\nLOGIN\tt1\n"), send("HEL"), send("LO\t1\r\nMOTD\thi\n"), expect("READY\n"),
                     send("LAST\n"), close_now()});
  connect_to(peer.port());
  ASSERT_TRUE(pump_until([&] { return !recorder.events.empty() || !recorder.failures.empty(); })) << peer.error();
  ASSERT_EQ(recorder.events, std::vector<std::string>{"ready"});
  EXPECT_STREQ(transport_name(), "TCP");
  EXPECT_EQ(transport_send_line("LANG\ten"), 1);
  EXPECT_EQ(transport_send_line("LOGIN\tt1"), 1);
  ASSERT_TRUE(pump_until([&] { return recorder.lines.size() >= 2; })) << peer.error();
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"HELLO\t1", "MOTD\thi"}));
  transport_send_line("READY");
  ASSERT_TRUE(pump_until([&] { return !recorder.failures.empty(); })) << peer.error();
  // Bytes that arrived right before the close are still dispatched.
  EXPECT_EQ(recorder.lines.back(), "LAST");
  ASSERT_EQ(recorder.failures.size(), 1u);
  // Either reason is accepted, since it depends on how the close is noticed.
  EXPECT_TRUE(recorder.failures[0] == REASON_CONNECTION_LOST || recorder.failures[0] == REASON_SERVER_CLOSED)
      << recorder.failures[0];
  EXPECT_FALSE(transport_is_open());
  EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(TransportTest, ALineLargerThanTheSocketBufferGoesOutWhole) {
  // Larger than loopback socket buffers: the rest waits for FD_WRITE.
  std::string big(8 * 1024 * 1024, 'z');
  // hold() keeps the peer's side open after "END", so a close by the peer cannot disturb the
  // sending.
  ScriptedPeer peer({expect(big + "\n"), expect("END\n"), hold()});
  connect_to(peer.port());
  ASSERT_TRUE(pump_until([&] { return !recorder.events.empty() || !recorder.failures.empty(); }));
  ASSERT_EQ(recorder.events, std::vector<std::string>{"ready"});
  transport_send_line(big.c_str());
  transport_send_line("END");
  // An empty tx buffer means that all 8 MiB and the second line were handed to the socket.
  // Stopping without flush before that point could lose the rest.
  EXPECT_TRUE(pump_until([&] { return g_transport.tx.length == 0; }, 20000));
  EXPECT_TRUE(recorder.failures.empty());
  stop_transport(false);
  EXPECT_TRUE(peer.finish()) << peer.error();
}

TEST_F(TransportTest, StopWithFlushSendsWhatIsLeftAndClosesTheSendingSide) {
  ScriptedPeer peer({expect("QUIT\n"), expect_eof()});
  connect_to(peer.port());
  ASSERT_TRUE(pump_until([&] { return !recorder.events.empty() || !recorder.failures.empty(); }));
  transport_send_line("QUIT");
  // No events are pumped after this call, so the flush cannot rely on the event loop to get "QUIT"
  // out ahead of the end of stream.
  stop_transport(true);
  EXPECT_FALSE(transport_is_open());
  EXPECT_TRUE(peer.finish()) << peer.error();
  EXPECT_TRUE(recorder.failures.empty());
}

// The order matters: the session acts on ready, so the registration mark has to be there by then.
TEST_F(TransportTest, ARegistrationConnectionIsMarkedBeforeTheSessionHears) {
  ScriptedPeer peer({hold()});
  connect_to(peer.port(), true);
  ASSERT_TRUE(pump_until([&] { return !recorder.events.empty() || !recorder.failures.empty(); }));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"registration", "ready"}));
}

// The peer goes away while lines are still being sent: one failure, no crash
// (no signal from writing to a closed socket).
TEST_F(TransportTest, SendingIntoAVanishedPeerFailsOnce) {
  ScriptedPeer peer({expect("A\n"), close_now()});
  connect_to(peer.port());
  ASSERT_TRUE(pump_until([&] { return !recorder.events.empty() || !recorder.failures.empty(); }));
  transport_send_line("A");
  // Waits until the peer has finished its script, so that the lines sent from here on meet a
  // closed connection.
  ASSERT_TRUE(peer.finish()) << peer.error();
  std::string chunk(64 * 1024, 'q');
  // A single write to a closed peer can still succeed locally, so the test keeps sending until the
  // failure is reported. The check for an open transport is needed because the failure may close
  // it between rounds.
  ASSERT_TRUE(pump_until([&] {
    if (transport_is_open()) transport_send_line(chunk.c_str());
    return !recorder.failures.empty();
  }));
  // One more round of events gives a second report the chance to appear before the failures are
  // counted.
  platform_run_events(50, handle);
  EXPECT_EQ(recorder.failures.size(), 1u);
  EXPECT_FALSE(transport_is_open());
}

}  // namespace
