// Win32 messages and sockets: Winsock 1.1 with WSAAsyncSelect posting
// MSG_SOCKET to the target window, PostMessage for everything else.
// Without a target window (tests, tools) the first call on the UI thread
// makes a hidden message-only window of its own, and platform_run_events
// pumps the thread's messages and hands the application messages to a
// handler, so the same code runs here as on the posix loop.
#include "platform/platform.h"

#include <winsock2.h>
#include <windows.h>

#include <atomic>

namespace {

const int MAX_WATCHED = 64;
// Application messages the handler of platform_run_events receives.
const UINT FIRST_APP_MSG = MSG_CONNECTED;
const UINT LAST_APP_MSG = MSG_DOWNLOAD_DONE;
// One call hands over at most this many, so that a handler that posts
// as it handles cannot keep the call from returning.
const int RUN_BATCH_LIMIT = 1000;

struct Win32Events {
  std::atomic<HWND> target{nullptr};
  std::atomic<HWND> own{nullptr};
  // Watched sockets, touched by the UI thread only.
  SOCKET watched[MAX_WATCHED];
  int watched_count = 0;
};

Win32Events& events() {
  static Win32Events state;
  return state;
}

HWND post_window() {
  HWND target = events().target.load();
  return target ? target : events().own.load();
}

// Called on the UI thread: the window belongs to the thread that makes it.
void ensure_own_window() {
  Win32Events& e = events();
  if (e.target.load() || e.own.load()) return;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = instance;
  window_class.lpszClassName = "ZrvPlatformSink";
  RegisterClassA(&window_class);  // fails harmlessly when already registered
  HWND window = CreateWindowExA(0, "ZrvPlatformSink", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  // Windows 9x has no message-only windows; a hidden one does the same.
  if (!window)
    window = CreateWindowExA(WS_EX_TOOLWINDOW, "ZrvPlatformSink", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
  e.own.store(window);
}

int watched_index(SOCKET s) {
  Win32Events& e = events();
  for (int i = 0; i < e.watched_count; i++)
    if (e.watched[i] == s) return i;
  return -1;
}

// Notifications Winsock queued before the watch ended must not reach the
// program: a later socket may get the same handle. The others are put
// back in their order.
void purge_socket_messages(HWND window, SOCKET s) {
  MSG kept[128];
  int count = 0;
  MSG m;
  while (PeekMessageA(&m, window, MSG_SOCKET, MSG_SOCKET, PM_REMOVE)) {
    if ((SOCKET)m.wParam != s && count < 128) kept[count++] = m;
  }
  for (int i = 0; i < count; i++) PostMessageA(window, MSG_SOCKET, kept[i].wParam, kept[i].lParam);
}

}  // namespace

void platform_set_target(void* window) { events().target.store((HWND)window); }

bool platform_post(uint32_t msg, msg_wparam wparam, msg_lparam lparam) {
  HWND window = post_window();
  return window && PostMessageA(window, msg, (WPARAM)wparam, (LPARAM)lparam) != 0;
}

int platform_run_events(int timeout_ms, PlatformEventHandler handler) {
  ensure_own_window();
  Win32Events& e = events();
  DWORD start = GetTickCount();
  int delivered = 0;
  for (;;) {
    MSG m;
    while (delivered < RUN_BATCH_LIMIT && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage((int)m.wParam);  // leave it for the real message loop
        return delivered;
      }
      bool ours = m.hwnd && (m.hwnd == e.own.load() || m.hwnd == e.target.load());
      if (ours && m.message >= FIRST_APP_MSG && m.message <= LAST_APP_MSG) {
        if (m.message == MSG_SOCKET && watched_index((SOCKET)m.wParam) < 0) continue;
        handler(m.message, (msg_wparam)m.wParam, (msg_lparam)m.lParam);
        delivered++;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (delivered > 0) return delivered;
    DWORD waited = GetTickCount() - start;
    if (timeout_ms >= 0 && waited >= (DWORD)timeout_ms) return 0;
    DWORD left = timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms - waited;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT);
  }
}

// ---- Sockets ------------------------------------------------------------------

bool platform_net_init() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
  ensure_own_window();
  return true;
}

bool platform_resolve_ipv4(const char* host, uint32_t* address) {
  if (!host || !*host || !address) return false;
  unsigned long dotted = inet_addr(host);
  if (dotted != INADDR_NONE) {
    *address = (uint32_t)dotted;
    return true;
  }
  hostent* found = gethostbyname(host);
  if (!found || found->h_addrtype != AF_INET || !found->h_addr_list || !found->h_addr_list[0])
    return false;
  memcpy(address, found->h_addr_list[0], 4);
  return true;
}

plat_socket platform_socket_open() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return PLAT_INVALID_SOCKET;
  u_long non_blocking = 1;
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
    closesocket(s);
    return PLAT_INVALID_SOCKET;
  }
  return (plat_socket)s;
}

int platform_socket_connect(plat_socket s, uint32_t address, int port) {
  if (s == PLAT_INVALID_SOCKET || port < 0 || port > 65535) return -1;
  sockaddr_in to;
  ZeroMemory(&to, sizeof to);
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons((u_short)port);
  if (connect((SOCKET)s, (sockaddr*)&to, sizeof to) == 0) return 0;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 1 : -1;
}

int platform_socket_wait(plat_socket s, bool for_write, int timeout_ms) {
  if (s == PLAT_INVALID_SOCKET) return -1;
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET((SOCKET)s, &ready);
  FD_SET((SOCKET)s, &failed);
  timeval limit;
  limit.tv_sec = timeout_ms / 1000;
  limit.tv_usec = (timeout_ms % 1000) * 1000;
  int n = select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, &failed,
                 timeout_ms < 0 ? nullptr : &limit);
  if (n == 0) return 0;
  if (n == SOCKET_ERROR || FD_ISSET((SOCKET)s, &failed)) return -1;
  return 1;
}

int platform_socket_send(plat_socket s, const void* data, int length) {
  if (s == PLAT_INVALID_SOCKET || length < 0) return -1;
  if (length == 0) return 0;
  int n = send((SOCKET)s, (const char*)data, length, 0);
  if (n != SOCKET_ERROR) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? PLAT_WOULD_BLOCK : -1;
}

int platform_socket_recv(plat_socket s, void* buffer, int size) {
  if (s == PLAT_INVALID_SOCKET || size <= 0) return -1;
  int n = recv((SOCKET)s, (char*)buffer, size, 0);
  if (n != SOCKET_ERROR) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? PLAT_WOULD_BLOCK : -1;
}

void platform_socket_shutdown_send(plat_socket s) {
  if (s != PLAT_INVALID_SOCKET) shutdown((SOCKET)s, 1 /* SD_SEND */);
}

void platform_socket_close(plat_socket s) {
  if (s == PLAT_INVALID_SOCKET) return;
  platform_socket_unwatch(s);
  closesocket((SOCKET)s);
}

bool platform_socket_watch(plat_socket s) {
  if (s == PLAT_INVALID_SOCKET) return false;
  ensure_own_window();
  Win32Events& e = events();
  HWND window = post_window();
  if (!window) return false;
  if (watched_index((SOCKET)s) < 0) {
    if (e.watched_count >= MAX_WATCHED) return false;
    e.watched[e.watched_count++] = (SOCKET)s;
  }
  if (WSAAsyncSelect((SOCKET)s, window, MSG_SOCKET, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    platform_socket_unwatch(s);
    return false;
  }
  return true;
}

void platform_socket_unwatch(plat_socket s) {
  Win32Events& e = events();
  int at = watched_index((SOCKET)s);
  if (at < 0) return;
  e.watched[at] = e.watched[--e.watched_count];
  HWND window = post_window();
  if (!window) return;
  WSAAsyncSelect((SOCKET)s, window, 0, 0);
  purge_socket_messages(window, (SOCKET)s);
}
