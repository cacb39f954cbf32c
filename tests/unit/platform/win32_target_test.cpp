// The Windows program's own path: messages and socket notifications go to
// the main window set with platform_set_target and reach its window
// procedure through an ordinary message loop.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

// What the window procedure received, in order of arrival. The socket events are also kept apart,
// reduced to the event code in the low word of lparam.
struct WindowSeen {
  std::vector<UINT> messages;
  std::vector<LPARAM> socket_events;
};
// Global because the window procedure is a plain callback that gets no pointer to the fixture.
WindowSeen window_seen;

// Records only the program's own messages, which relies on their numbers lying between
// MSG_CONNECTED and MSG_DOWNLOAD_DONE. Everything else must reach DefWindowProcA, or the window
// could not even be created.
LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= MSG_CONNECTED && message <= MSG_DOWNLOAD_DONE) {
    window_seen.messages.push_back(message);
    if (message == MSG_SOCKET) {
      window_seen.socket_events.push_back(lparam & 0xFFFF);
      // As the transport does: one recv per READ, which lets Winsock
      // report the next data.
      char buffer[256];
      if ((lparam & 0xFFFF) == SOCKET_EV_READ) platform_socket_recv((plat_socket)wparam, buffer, sizeof buffer);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// The program's message loop, bounded.
template <class Condition>
bool pump_until(Condition condition) {
  DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps around. After ten seconds the
  // loop gives up and the caller's assertion fails.
  while (!condition() && GetTickCount() - start < 10000) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // Sleeps until a message arrives, at most 50 ms, so the time limit above is still checked when
    // nothing comes.
    if (!condition()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return condition();
}

class TargetWindow : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA window_class;
    ZeroMemory(&window_class, sizeof window_class);
    window_class.lpfnWndProc = recording_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "ZrvPlatformTestTarget";
    RegisterClassA(&window_class);
    // A message-only window receives posted messages without appearing on the screen.
    window_ = CreateWindowExA(0, "ZrvPlatformTestTarget", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window_);
    ASSERT_TRUE(platform_net_init());
    platform_set_target(window_);
    window_seen = WindowSeen();
  }
  void TearDown() override {
    // The target is cleared before the window goes, so nothing more is posted to a destroyed
    // handle.
    platform_set_target(nullptr);
    DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

// Runs on a second thread, so the test covers a post that crosses into the thread that owns the
// window.
void post_from_worker(void*) { platform_post(MSG_HTTP_DONE, 0, 0); }

TEST_F(TargetWindow, PostsAndSocketEventsReachTheWindowProcedure) {
  ASSERT_TRUE(platform_start_thread(post_from_worker, nullptr));
  ASSERT_TRUE(pump_until([] { return !window_seen.messages.empty(); }));
  EXPECT_EQ((UINT)MSG_HTTP_DONE, window_seen.messages[0]);

  Listener listener;
  ASSERT_TRUE(listener_open(&listener));
  uint32_t address;
  ASSERT_TRUE(platform_resolve_ipv4("127.0.0.1", &address));
  plat_socket s = platform_socket_open();
  ASSERT_GE(platform_socket_connect(s, address, listener.port), 0);
  intptr_t peer = listener_accept(&listener, 5000);
  ASSERT_GE(peer, 0);
  // Becoming writable means that the connection is complete; only then is the socket watched.
  ASSERT_EQ(1, platform_socket_wait(s, true, 5000));
  ASSERT_TRUE(platform_socket_watch(s));
  ASSERT_TRUE(peer_send(peer, "line\n"));
  // The connected socket is writable at once, so WRITE is expected first and READ follows for the
  // line.
  ASSERT_TRUE(pump_until([] { return window_seen.socket_events.size() >= 2; }));
  EXPECT_EQ(SOCKET_EV_WRITE, window_seen.socket_events[0]);
  EXPECT_EQ(SOCKET_EV_READ, window_seen.socket_events[1]);

  // Notifications still queued when the socket closes never arrive.
  ASSERT_TRUE(peer_send(peer, "more\n"));
  // This wait does not pump messages, so the READ for "more" stays in the queue while the socket
  // is closed.
  ASSERT_EQ(1, platform_socket_wait(s, false, 5000));
  platform_socket_close(s);
  size_t before = window_seen.socket_events.size();
  // Serves as a marker: posted messages arrive in order, so once it is seen, a stale notification
  // queued before it would have been counted too.
  platform_post(MSG_COMMAND, 0, 0);
  ASSERT_TRUE(pump_until([] { return window_seen.messages.back() == (UINT)MSG_COMMAND; }));
  EXPECT_EQ(before, window_seen.socket_events.size());
  peer_close(peer);
  listener_close(&listener);
}

}  // namespace
