// Posted messages, socket notifications, threads, the lock and the event,
// against the backend of this build (the posix poll loop natively,
// WSAAsyncSelect and PostMessage under Wine), on real loopback sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

// One message as the handler got it. For MSG_SOCKET, wparam is the socket and the low 16 bits of
// lparam are the event.
struct Event {
  uint32_t msg;
  msg_wparam wparam;
  msg_lparam lparam;
};

// What the handler saw. The handler reacts to socket events as the
// transport does: one recv per READ, a drain and a close on CLOSE.
struct Seen {
  std::vector<Event> events;
  // The one socket that the handler reads and closes; events of other sockets are only recorded.
  // It keeps its value after the close, so a test can still count the events of that socket.
  plat_socket reacting_socket = PLAT_INVALID_SOCKET;
  std::string received;
  // When set: the first READ of either socket closes the other one.
  plat_socket rivals[2] = {PLAT_INVALID_SOCKET, PLAT_INVALID_SOCKET};
  // Also the mark that the closing has happened: once it is set, further READs of the rivals close
  // nothing.
  plat_socket closed_rival = PLAT_INVALID_SOCKET;
};
// Global because the handler is passed as a plain function without a context argument.
Seen seen;

// A message that makes the handler run a nested loop, as a modal window
// opened by the dispatcher does.
const msg_wparam NEST = 0x4E57;

// Records the message first and reacts afterwards. As a nested loop runs inside this call, the
// message that started it therefore stands before those delivered by the nested loop.
void on_event(uint32_t msg, msg_wparam wparam, msg_lparam lparam) {
  seen.events.push_back(Event{msg, wparam, lparam});
  if (msg == MSG_COMMAND && wparam == NEST) {
    platform_post(MSG_COMMAND, NEST + 1, 0);  // must come after what was already waiting
    platform_run_events(50, on_event);
    return;
  }
  if (msg == MSG_SOCKET && (lparam & 0xFFFF) == SOCKET_EV_READ && seen.closed_rival == PLAT_INVALID_SOCKET) {
    for (int i = 0; i < 2; i++) {
      if ((plat_socket)wparam == seen.rivals[i]) {
        seen.closed_rival = seen.rivals[1 - i];
        platform_socket_close(seen.closed_rival);
      }
    }
  }
  if (msg != MSG_SOCKET || (plat_socket)wparam != seen.reacting_socket) return;
  char buffer[8192];
  int event = (int)(lparam & 0xFFFF);
  if (event == SOCKET_EV_READ) {
    // Reads at most 8192 bytes even when more is waiting, so the backend has to report READ again
    // for the remainder.
    int n = platform_socket_recv(seen.reacting_socket, buffer, sizeof buffer);
    if (n > 0) seen.received.append(buffer, (size_t)n);
  } else if (event == SOCKET_EV_CLOSE) {
    int n;
    // Bytes sent just before the peer closed may still be unread when CLOSE arrives; closing
    // without this drain would lose the end of the stream.
    while ((n = platform_socket_recv(seen.reacting_socket, buffer, sizeof buffer)) > 0)
      seen.received.append(buffer, (size_t)n);
    platform_socket_close(seen.reacting_socket);
  }
}

int count_socket(plat_socket s, int event) {
  int n = 0;
  for (const Event& e : seen.events)
    if (e.msg == MSG_SOCKET && (plat_socket)e.wparam == s && (e.lparam & 0xFFFF) == event) n++;
  return n;
}

int count_any_socket(plat_socket s) {
  int n = 0;
  for (const Event& e : seen.events)
    if (e.msg == MSG_SOCKET && (plat_socket)e.wparam == s) n++;
  return n;
}

// Runs the loop until the condition holds; bounded at about ten seconds.
template <class Condition>
bool run_until(Condition condition) {
  for (int i = 0; i < 200 && !condition(); i++) platform_run_events(50, on_event);
  // Asked once more, since the last round of the loop may have been the one that met the
  // condition.
  return condition();
}

// Posts a marker and runs until it is back: everything the backend had
// queued before the marker has been delivered by then.
const msg_wparam MARKER = 0x5EED;
// A marker that is already in seen.events satisfies the search at once, so this works one time per
// cleared record.
bool run_to_marker() {
  if (!platform_post(MSG_COMMAND, MARKER, 0)) return false;
  return run_until([] {
    for (const Event& e : seen.events)
      if (e.msg == MSG_COMMAND && e.wparam == MARKER) return true;
    return false;
  });
}

class PlatformEvents : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform_net_init());
    // Cleared twice: the first time so that an old marker cannot end the wait early, the second
    // time to drop the marker itself and whatever came before it.
    seen = Seen();
    run_to_marker();  // nothing left over from an earlier test
    seen = Seen();
  }
};

// A connected pair: the backend's non-blocking client and a plain peer.
struct Pair {
  // The destructor closes whatever is still set here. A test that closes an end itself, or hands
  // it to the handler or a thread, must reset the member, or the same handle would be closed a
  // second time.
  Listener listener;
  plat_socket client = PLAT_INVALID_SOCKET;
  intptr_t peer = -1;
  ~Pair() {
    if (client != PLAT_INVALID_SOCKET) platform_socket_close(client);
    peer_close(peer);
    listener_close(&listener);
  }
};

// Stops at the first step that fails and leaves the cleanup of what was already opened to the
// Pair's destructor.
bool connect_pair(Pair* pair) {
  if (!listener_open(&pair->listener)) return false;
  uint32_t address;
  if (!platform_resolve_ipv4("127.0.0.1", &address)) return false;
  pair->client = platform_socket_open();
  if (pair->client == PLAT_INVALID_SOCKET) return false;
  // Negative means failure, 0 connected at once and 1 still in progress. In the last case the
  // socket becomes writable when the connection stands, which is what the final wait checks.
  int started = platform_socket_connect(pair->client, address, pair->listener.port);
  if (started < 0) return false;
  pair->peer = listener_accept(&pair->listener, 5000);
  if (pair->peer < 0) return false;
  return started == 0 || platform_socket_wait(pair->client, true, 5000) == 1;
}

// ---- Posting ------------------------------------------------------------------

struct Poster {
  // Sent as wparam to tell the two posters apart; it is also the index into the table of expected
  // numbers, so it has to be 1 or 2.
  msg_wparam tag;
  int count;
};

void post_numbers(void* argument) {
  Poster* poster = (Poster*)argument;
  for (int i = 0; i < poster->count; i++)
    platform_post(MSG_COMMAND, poster->tag, (msg_lparam)i);
}

TEST_F(PlatformEvents, PostsFromWorkersArriveInTheirOrder) {
  Poster first = {1, 400}, second = {2, 400};
  ASSERT_TRUE(platform_start_thread(post_numbers, &first));
  ASSERT_TRUE(platform_start_thread(post_numbers, &second));
  ASSERT_TRUE(run_until([] { return seen.events.size() >= 800; }));
  // The next number expected from each poster, indexed by tag, with entry 0 unused. The two
  // streams may mix in any way, but within each one the numbers must rise by one without a gap.
  msg_lparam next[3] = {0, 0, 0};
  for (const Event& e : seen.events) {
    ASSERT_EQ((uint32_t)MSG_COMMAND, e.msg);
    ASSERT_TRUE(e.wparam == 1 || e.wparam == 2);
    EXPECT_EQ(next[e.wparam], e.lparam) << "poster " << e.wparam;
    next[e.wparam] = e.lparam + 1;
  }
  EXPECT_EQ(400, next[1]);
  EXPECT_EQ(400, next[2]);
}

TEST_F(PlatformEvents, EveryApplicationMessageReachesTheHandler) {
  for (uint32_t msg = MSG_CONNECTED; msg <= MSG_DOWNLOAD_DONE; msg++) {
    if (msg != MSG_SOCKET) {
      // Both values are derived from the message number, so swapped or mixed-up arguments show.
      // The negative lparam also shows whether the sign survives the queue.
      ASSERT_TRUE(platform_post(msg, msg * 2, -(msg_lparam)msg));
    }
  }
  // 9 is the number of messages in the range without MSG_SOCKET and has to grow when one is added
  // to the range.
  ASSERT_TRUE(run_until([] { return seen.events.size() >= 9; }));
  uint32_t expected = MSG_CONNECTED;
  for (const Event& e : seen.events) {
    if (expected == MSG_SOCKET) expected++;
    EXPECT_EQ(expected, e.msg);
    EXPECT_EQ((msg_wparam)expected * 2, e.wparam);
    EXPECT_EQ(-(msg_lparam)expected, e.lparam);
    expected++;
  }
}

TEST_F(PlatformEvents, NestedLoopKeepsTheOrder) {
  ASSERT_TRUE(platform_post(MSG_COMMAND, NEST, 0));
  // These five are queued before the loop runs. NEST is handled first and posts NEST + 1 behind
  // them, so the order must be NEST, 101 to 105, NEST + 1, which makes seven messages, whether the
  // nested or the outer loop delivers them.
  for (int i = 1; i <= 5; i++) ASSERT_TRUE(platform_post(MSG_COMMAND, 100 + i, 0));
  ASSERT_TRUE(run_until([] { return seen.events.size() >= 7; }));
  ASSERT_EQ(7u, seen.events.size());
  EXPECT_EQ(NEST, seen.events[0].wparam);
  for (int i = 1; i <= 5; i++) EXPECT_EQ((msg_wparam)(100 + i), seen.events[(size_t)i].wparam);
  EXPECT_EQ(NEST + 1, seen.events[6].wparam);
}

TEST_F(PlatformEvents, RunReturnsNothingWhenIdle) {
  // A wait of 0 must return at once and one of 20 ms must run out, both with no event handled.
  EXPECT_EQ(0, platform_run_events(0, on_event));
  EXPECT_EQ(0, platform_run_events(20, on_event));
  EXPECT_TRUE(seen.events.empty());
}

// ---- Sockets ------------------------------------------------------------------

TEST_F(PlatformEvents, ResolvesDottedAndNamedHosts) {
  uint32_t address = 0;
  ASSERT_TRUE(platform_resolve_ipv4("127.0.0.1", &address));
  // The address is in network byte order, so the bytes in memory read 127, 0, 0, 1 from the front,
  // whatever the byte order of the machine.
  const unsigned char* bytes = (const unsigned char*)&address;
  EXPECT_EQ(127, bytes[0]);
  EXPECT_EQ(1, bytes[3]);
  ASSERT_TRUE(platform_resolve_ipv4("localhost", &address));
  EXPECT_EQ(127, ((const unsigned char*)&address)[0]);
  EXPECT_FALSE(platform_resolve_ipv4("", &address));
}

TEST_F(PlatformEvents, WriteThenReadsThenOneCloseInOrder) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  seen.reacting_socket = pair.client;
  ASSERT_TRUE(platform_socket_watch(pair.client));
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_WRITE) > 0; }));
  // The connection stood before the watch began, yet WRITE must still be reported, and before
  // anything else.
  EXPECT_EQ(SOCKET_EV_WRITE, seen.events.front().lparam & 0xFFFF);

  ASSERT_TRUE(peer_send(pair.peer, "HELLO\tfirst\n"));
  // "HELLO\tfirst\n" is 12 bytes. Waiting for them makes sure that at least one READ has come
  // before the peer sends its last line and closes.
  ASSERT_TRUE(run_until([] { return seen.received.size() >= 12; }));
  ASSERT_TRUE(peer_send(pair.peer, "BYE\n"));
  peer_close(pair.peer);
  pair.peer = -1;
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_CLOSE) > 0; }));
  pair.client = PLAT_INVALID_SOCKET;  // the handler closed it
  ASSERT_TRUE(run_to_marker());

  // Whether "BYE" came with a READ of its own or was picked up by the drain on CLOSE is left open;
  // only the whole text and its order are fixed.
  EXPECT_EQ("HELLO\tfirst\nBYE\n", seen.received);
  plat_socket s = seen.reacting_socket;
  EXPECT_EQ(1, count_socket(s, SOCKET_EV_WRITE));
  EXPECT_EQ(1, count_socket(s, SOCKET_EV_CLOSE));
  EXPECT_GE(count_socket(s, SOCKET_EV_READ), 1);
  // Nothing after the close, not even what was seen before it.
  int last_socket_event = -1;
  for (const Event& e : seen.events)
    if (e.msg == MSG_SOCKET && (plat_socket)e.wparam == s) last_socket_event = (int)(e.lparam & 0xFFFF);
  EXPECT_EQ(SOCKET_EV_CLOSE, last_socket_event);
}

// Lives on the test's stack while the thread uses it, so the test must wait for done before it
// returns.
struct Sender {
  intptr_t peer = -1;
  std::string bytes;
  PlatformEvent* done = nullptr;
};

void send_and_close(void* argument) {
  Sender* sender = (Sender*)argument;
  peer_send(sender->peer, sender->bytes);
  peer_close(sender->peer);
  // Set as the very last step, because the test destroys the event and leaves its scope once the
  // wait succeeds.
  platform_event_set(sender->done);
}

TEST_F(PlatformEvents, LargeTransferArrivesWhole) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  seen.reacting_socket = pair.client;
  ASSERT_TRUE(platform_socket_watch(pair.client));
  Sender sender;
  // The running number makes each line different, so a lost, repeated or reordered block cannot go
  // unnoticed in the comparison.
  for (int i = 0; sender.bytes.size() < 4000000; i++)
    sender.bytes += "MSG\t" + std::to_string(i) + "\tsome text of a message\n";
  const std::string& sent = sender.bytes;
  sender.peer = pair.peer;
  pair.peer = -1;  // the sender closes it
  sender.done = platform_event_create();
  // More than the socket buffers hold: the peer sends while the loop reads.
  ASSERT_TRUE(platform_start_thread(send_and_close, &sender));
  // Each READ takes at most 8192 bytes, so 4000000 bytes need at least 489 of them; the limit of
  // 200 rounds in run_until could be too small.
  for (int i = 0; i < 20000 && count_socket(pair.client, SOCKET_EV_CLOSE) == 0; i++) platform_run_events(50, on_event);
  EXPECT_TRUE(platform_event_wait(sender.done, 30000));
  platform_event_destroy(sender.done);
  ASSERT_EQ(1, count_socket(pair.client, SOCKET_EV_CLOSE));
  pair.client = PLAT_INVALID_SOCKET;  // the handler closed it
  EXPECT_EQ(sent.size(), seen.received.size());
  // Compared inside EXPECT_TRUE, so that a failure does not print two texts of four megabytes.
  EXPECT_TRUE(sent == seen.received);
}

TEST_F(PlatformEvents, ResetGivesOneClose) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  seen.reacting_socket = pair.client;
  ASSERT_TRUE(platform_socket_watch(pair.client));
  // The first WRITE is taken out of the way, so that what follows comes from the reset.
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_WRITE) == 1; }));
  plat_socket s = pair.client;
  peer_reset(pair.peer);
  pair.peer = -1;
  ASSERT_TRUE(run_until([&] { return count_socket(s, SOCKET_EV_CLOSE) == 1; }));
  pair.client = PLAT_INVALID_SOCKET;  // the handler closed it
  ASSERT_TRUE(run_to_marker());
  EXPECT_EQ(1, count_socket(s, SOCKET_EV_CLOSE));
  // A reset brings no data, so it must arrive as a CLOSE alone and not as a READ first.
  EXPECT_EQ(0, count_socket(s, SOCKET_EV_READ));
}

TEST_F(PlatformEvents, WriteComesAgainAfterWouldBlock) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  ASSERT_TRUE(platform_socket_watch(pair.client));
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_WRITE) == 1; }));

  std::string chunk(65536, 'z');
  long long sent = 0;
  int result = 0;
  // The peer does not read, so the buffers fill up. The bound of 4096 chunks, 256 MiB in all, only
  // keeps the loop from running forever if sending never blocks.
  for (int i = 0; i < 4096; i++) {
    result = platform_socket_send(pair.client, chunk.data(), (int)chunk.size());
    if (result < 0) break;
    // A send may take only part of the chunk, so the accepted bytes are added up; the peer is then
    // asked for exactly that many.
    sent += result;
  }
  ASSERT_EQ(PLAT_WOULD_BLOCK, result);
  EXPECT_EQ(1, count_socket(pair.client, SOCKET_EV_WRITE));

  std::string drained = peer_read(pair.peer, (int)sent, 5000);
  EXPECT_EQ(sent, (long long)drained.size());
  // Reading everything makes room again, which must bring a second WRITE. The marker run that
  // follows shows that it is not reported a third time.
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_WRITE) == 2; }));
  ASSERT_TRUE(run_to_marker());
  EXPECT_EQ(2, count_socket(pair.client, SOCKET_EV_WRITE));
}

TEST_F(PlatformEvents, UnwatchDropsQueuedAndLaterEvents) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  ASSERT_TRUE(platform_socket_watch(pair.client));
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_WRITE) == 1; }));

  // Data arrives while watched, then the watch ends before the loop runs.
  ASSERT_TRUE(peer_send(pair.peer, "early\n"));
  // Makes sure the data has really arrived before the watch ends, without running the loop, so its
  // notification is still undelivered.
  ASSERT_EQ(1, platform_socket_wait(pair.client, false, 5000));
  platform_socket_unwatch(pair.client);
  ASSERT_TRUE(peer_send(pair.peer, "late\n"));
  ASSERT_TRUE(run_to_marker());
  // The one event is the WRITE from the start; neither "early" nor "late" may be reported.
  EXPECT_EQ(1, count_any_socket(pair.client));

  // Watching again reports the waiting data.
  ASSERT_TRUE(platform_socket_watch(pair.client));
  // No reacting socket is set in this test, so nobody has read the data and it is still there to
  // be reported.
  ASSERT_TRUE(run_until([&] { return count_socket(pair.client, SOCKET_EV_READ) > 0; }));
}

TEST_F(PlatformEvents, ClosedSocketGetsNoEvents) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  ASSERT_TRUE(platform_socket_watch(pair.client));
  ASSERT_TRUE(peer_send(pair.peer, "data\n"));
  ASSERT_EQ(1, platform_socket_wait(pair.client, false, 5000));
  plat_socket closed = pair.client;
  platform_socket_close(pair.client);
  pair.client = PLAT_INVALID_SOCKET;
  ASSERT_TRUE(run_to_marker());
  // The loop did not run between the watch and the close, so not even the first WRITE may be
  // delivered for the closed socket.
  EXPECT_EQ(0, count_any_socket(closed));
}

TEST_F(PlatformEvents, SocketClosedByAnEarlierHandlerGetsNothingMore) {
  Pair first, second;
  ASSERT_TRUE(connect_pair(&first));
  ASSERT_TRUE(connect_pair(&second));
  // Both have data waiting before either is watched, so both are ready in
  // the same round of the loop (or both queued, with Winsock).
  ASSERT_TRUE(peer_send(first.peer, "a\n"));
  ASSERT_TRUE(peer_send(second.peer, "b\n"));
  ASSERT_EQ(1, platform_socket_wait(first.client, false, 5000));
  ASSERT_EQ(1, platform_socket_wait(second.client, false, 5000));
  // Must be set before the loop runs, as the first READ of either socket makes the handler close
  // the other one.
  seen.rivals[0] = first.client;
  seen.rivals[1] = second.client;
  ASSERT_TRUE(platform_socket_watch(first.client));
  ASSERT_TRUE(platform_socket_watch(second.client));
  ASSERT_TRUE(run_until([] { return seen.closed_rival != PLAT_INVALID_SOCKET; }));
  ASSERT_TRUE(run_to_marker());
  // Which of the two is read first is left to the backend, so the roles are worked out from what
  // the handler closed.
  plat_socket survivor = seen.closed_rival == first.client ? second.client : first.client;
  plat_socket closed = seen.closed_rival;
  (closed == first.client ? first.client : second.client) = PLAT_INVALID_SOCKET;
  // The handler does not read from the survivor, and its waiting data must still be reported only
  // once.
  EXPECT_EQ(1, count_socket(survivor, SOCKET_EV_READ));
  // Its WRITE may have come before the READ that closed it, nothing after.
  bool after_close = false;
  bool seen_close = false;
  // The survivor's READ is the moment at which the handler closed the other socket, so any event
  // of that socket later in the list is one too many.
  for (const Event& e : seen.events) {
    if (e.msg == MSG_SOCKET && (plat_socket)e.wparam == survivor && (e.lparam & 0xFFFF) == SOCKET_EV_READ)
      seen_close = true;
    else if (seen_close && e.msg == MSG_SOCKET && (plat_socket)e.wparam == closed)
      after_close = true;
  }
  EXPECT_FALSE(after_close);
  EXPECT_EQ(0, count_socket(closed, SOCKET_EV_READ));
}

TEST_F(PlatformEvents, ConnectToClosedPortFails) {
  uint32_t address;
  ASSERT_TRUE(platform_resolve_ipv4("127.0.0.1", &address));
  plat_socket s = platform_socket_open();
  ASSERT_NE(PLAT_INVALID_SOCKET, s);
  int started = platform_socket_connect(s, address, closed_port());
  // Both ways of failing are accepted: refused in the connect call itself, or started first and
  // then reported as -1 by the wait.
  if (started == 1) {
    EXPECT_EQ(-1, platform_socket_wait(s, true, 10000));
  } else {
    EXPECT_EQ(-1, started);
  }
  platform_socket_close(s);
}

TEST_F(PlatformEvents, WaitAndReceiveResults) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  char buffer[64];
  // A wait gives 0 when the time runs out and 1 when the socket is ready. An open connection
  // without data gives PLAT_WOULD_BLOCK on receive, which is distinct from the 0 that marks the
  // end of the stream.
  EXPECT_EQ(0, platform_socket_wait(pair.client, false, 20));
  EXPECT_EQ(PLAT_WOULD_BLOCK, platform_socket_recv(pair.client, buffer, sizeof buffer));

  ASSERT_TRUE(peer_send(pair.peer, "abc"));
  ASSERT_EQ(1, platform_socket_wait(pair.client, false, 5000));
  EXPECT_EQ(3, platform_socket_recv(pair.client, buffer, sizeof buffer));

  peer_close(pair.peer);
  pair.peer = -1;
  // The end of the stream counts as readable, and the receive that follows then returns 0.
  ASSERT_EQ(1, platform_socket_wait(pair.client, false, 5000));
  EXPECT_EQ(0, platform_socket_recv(pair.client, buffer, sizeof buffer));
  // Sending to a closed peer fails as a result, never as a signal.
  int result = 0;
  // The first sends after the peer has closed can still succeed, as the system takes the byte
  // before the peer's refusal comes back. Hence the repeated tries until one fails.
  for (int i = 0; i < 200 && result >= 0; i++) {
    result = platform_socket_send(pair.client, "x", 1);
    if (result >= 0) platform_socket_wait(pair.client, false, 10);
  }
  EXPECT_EQ(-1, result);
}

TEST_F(PlatformEvents, ShutdownSendEndsThePeersStream) {
  Pair pair;
  ASSERT_TRUE(connect_pair(&pair));
  ASSERT_EQ(5, platform_socket_send(pair.client, "QUIT\n", 5));
  platform_socket_shutdown_send(pair.client);
  bool ended = false;
  // Asks for up to 100 bytes but gets 5, so the read can only finish early because the stream
  // ended, which the flag confirms.
  EXPECT_EQ("QUIT\n", peer_read(pair.peer, 100, 5000, &ended));
  EXPECT_TRUE(ended);
}

// ---- Threads, lock, event -------------------------------------------------------

TEST(PlatformEvent, AutoResetAndTimeOut) {
  PlatformEvent* event = platform_event_create();
  ASSERT_NE(nullptr, event);
  EXPECT_FALSE(platform_event_wait(event, 0));
  EXPECT_FALSE(platform_event_wait(event, 10));
  platform_event_set(event);
  platform_event_set(event);  // sets do not add up
  // A successful wait uses up the set, so the two sets above let exactly one wait through and the
  // next one fails.
  EXPECT_TRUE(platform_event_wait(event, 0));
  EXPECT_FALSE(platform_event_wait(event, 0));
  platform_event_destroy(event);
}

struct Waiter {
  PlatformEvent* wake;
  PlatformEvent* done;
  // -1 means that the thread has not reported yet, 0 that its wait ran out and 1 that it was
  // woken.
  std::atomic<int> result{-1};
};

void wait_then_report(void* argument) {
  Waiter* waiter = (Waiter*)argument;
  waiter->result = platform_event_wait(waiter->wake, 10000) ? 1 : 0;
  platform_event_set(waiter->done);
}

TEST(PlatformEvent, WakesAWaitingThread) {
  Waiter waiter;
  waiter.wake = platform_event_create();
  waiter.done = platform_event_create();
  ASSERT_TRUE(platform_start_thread(wait_then_report, &waiter));
  // This may happen before the thread has begun to wait. The event stays set until a wait takes
  // it, so the wake is not lost.
  platform_event_set(waiter.wake);
  ASSERT_TRUE(platform_event_wait(waiter.done, 10000));
  EXPECT_EQ(1, waiter.result.load());
  platform_event_destroy(waiter.wake);
  platform_event_destroy(waiter.done);
}

struct Counter {
  PlatformLock* lock;
  PlatformEvent* done;
  // Deliberately not atomic: the lock alone has to protect it.
  long long value = 0;
  std::atomic<int> finished{0};
};

void count_under_lock(void* argument) {
  Counter* counter = (Counter*)argument;
  for (int i = 0; i < 20000; i++) {
    platform_lock_enter(counter->lock);
    // Reading and writing are separate steps, so a lock that let two threads in would lose counts
    // and the total would fall short.
    long long v = counter->value;
    counter->value = v + 1;
    platform_lock_leave(counter->lock);
  }
  // The last thread to finish signals the test; the 3 must match the number of threads started
  // there.
  if (++counter->finished == 3) platform_event_set(counter->done);
}

TEST(PlatformLock, ExcludesOtherThreads) {
  Counter counter;
  counter.lock = platform_lock_create();
  counter.done = platform_event_create();
  for (int i = 0; i < 3; i++) ASSERT_TRUE(platform_start_thread(count_under_lock, &counter));
  ASSERT_TRUE(platform_event_wait(counter.done, 60000));
  platform_lock_enter(counter.lock);
  // 3 threads with 20000 rounds each.
  EXPECT_EQ(60000, counter.value);
  platform_lock_leave(counter.lock);
  platform_lock_destroy(counter.lock);
  platform_event_destroy(counter.done);
}

}  // namespace
