// Posix event loop and sockets: messages posted from any thread and the
// notifications of watched sockets, delivered in order on the thread that
// calls platform_run_events, with the semantics the core relies on from
// WSAAsyncSelect:
//   READ   while data is waiting, re-enabled by each recv on the socket;
//   WRITE  once after watching starts and once more each time a send
//          would block and the socket then became writable;
//   CLOSE  once, when the peer closed and no data is left, or on an error.
// Nothing is delivered for a socket after it was unwatched or closed, even
// when its readiness was seen before: every watch carries a serial number,
// so a descriptor reused by a later socket is never mistaken for the old one.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <vector>

namespace {

struct PostedMessage {
  uint32_t msg;
  msg_wparam wparam;
  msg_lparam lparam;
};

struct WatchedSocket {
  int fd;
  uint32_t serial;
  bool read_armed;   // a READ may be delivered (set again by recv)
  bool write_armed;  // a WRITE is due once the socket is writable
  bool closed;       // CLOSE was delivered: nothing more for this watch
  bool stalled;      // hung up with unread data the program has not asked
                     // for: left out of poll until it reads or sends
};

// A Windows message queue refuses posts beyond about this many; the same
// limit keeps a runaway producer from eating the memory here.
const size_t POSTED_LIMIT = 10000;

struct EventLoop {
  std::mutex lock;
  std::deque<PostedMessage> posted;
  std::vector<WatchedSocket> watched;
  uint32_t next_serial = 1;
  int wake_read = -1;
  int wake_write = -1;
};

EventLoop& event_loop() {
  static EventLoop state;
  return state;
}

// Called with the lock held.
bool ensure_wake_pipe(EventLoop& loop) {
  if (loop.wake_read >= 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  loop.wake_read = fds[0];
  loop.wake_write = fds[1];
  return true;
}

// Called with the lock held.
WatchedSocket* find_watch(EventLoop& loop, int fd) {
  for (WatchedSocket& w : loop.watched)
    if (w.fd == fd) return &w;
  return nullptr;
}

WatchedSocket* find_watch(EventLoop& loop, int fd, uint32_t serial) {
  WatchedSocket* w = find_watch(loop, fd);
  return (w && w->serial == serial && !w->closed) ? w : nullptr;
}

long long monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

struct PolledSocket {
  int fd;
  uint32_t serial;
};

// Turns one socket's poll result into at most a WRITE and a READ or CLOSE.
int deliver_socket_events(EventLoop& loop, const PolledSocket& polled, short revents,
                          PlatformEventHandler handler) {
  int delivered = 0;
  if ((revents & POLLOUT) && !(revents & POLLERR)) {
    bool due = false;
    {
      std::lock_guard<std::mutex> guard(loop.lock);
      WatchedSocket* w = find_watch(loop, polled.fd, polled.serial);
      if (w && w->write_armed) {
        w->write_armed = false;
        due = true;
      }
    }
    if (due) {
      handler(MSG_SOCKET, (msg_wparam)polled.fd, SOCKET_EV_WRITE);
      delivered++;
    }
  }
  if (revents & (POLLIN | POLLHUP | POLLERR)) {
    int event = 0;
    int error = 0;
    {
      std::lock_guard<std::mutex> guard(loop.lock);
      // The WRITE handler may have unwatched or closed the socket.
      WatchedSocket* w = find_watch(loop, polled.fd, polled.serial);
      if (w) {
        char byte;
        ssize_t n = recv(polled.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
          if (w->read_armed) event = SOCKET_EV_READ;
          // A hang-up is reported on every poll while the program has not
          // read what is waiting: leave the socket out until it does.
          else if (revents & (POLLHUP | POLLERR)) w->stalled = true;
        } else if (n == 0) {
          event = SOCKET_EV_CLOSE;  // end of stream with nothing left to read
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          event = SOCKET_EV_CLOSE;
          error = errno;
        }
        if (event == SOCKET_EV_READ) w->read_armed = false;
        if (event == SOCKET_EV_CLOSE) {
          w->closed = true;
          w->write_armed = false;
        }
      }
    }
    if (event) {
      handler(MSG_SOCKET, (msg_wparam)polled.fd, (msg_lparam)(event | ((error & 0xFFFF) << 16)));
      delivered++;
    }
  }
  return delivered;
}

}  // namespace

void platform_set_target(void* window) {}

bool platform_post(uint32_t msg, msg_wparam wparam, msg_lparam lparam) {
  EventLoop& loop = event_loop();
  std::lock_guard<std::mutex> guard(loop.lock);
  if (!ensure_wake_pipe(loop) || loop.posted.size() >= POSTED_LIMIT) return false;
  loop.posted.push_back(PostedMessage{msg, wparam, lparam});
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  char byte = 1;
  ssize_t written = write(loop.wake_write, &byte, 1);
  (void)written;
  return true;
}

int platform_run_events(int timeout_ms, PlatformEventHandler handler) {
  EventLoop& loop = event_loop();
  long long deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  std::vector<pollfd> fds;
  std::vector<PolledSocket> sockets;
  for (;;) {
    fds.clear();
    sockets.clear();
    bool have_posted;
    {
      std::lock_guard<std::mutex> guard(loop.lock);
      if (!ensure_wake_pipe(loop)) return 0;
      fds.push_back(pollfd{loop.wake_read, POLLIN, 0});
      have_posted = !loop.posted.empty();
      for (const WatchedSocket& w : loop.watched) {
        if (w.closed || w.stalled) continue;
        short events = (short)((w.read_armed ? POLLIN : 0) | (w.write_armed ? POLLOUT : 0));
        fds.push_back(pollfd{w.fd, events, 0});
        sockets.push_back(PolledSocket{w.fd, w.serial});
      }
    }
    int wait_ms = -1;
    if (have_posted) {
      wait_ms = 0;
    } else if (deadline >= 0) {
      long long left = deadline - monotonic_ms();
      wait_ms = left > 0 ? (int)left : 0;
    }
    int ready = poll(fds.data(), (nfds_t)fds.size(), wait_ms);
    if (ready < 0 && errno != EINTR) return 0;

    if (ready > 0 && (fds[0].revents & POLLIN)) {
      char drain[256];
      while (read(fds[0].fd, drain, sizeof drain) > 0) {
      }
    }
    // One message at a time from the shared queue: a handler that runs a
    // nested loop (a modal window) then takes the next ones in order.
    int delivered = 0;
    size_t waiting;
    {
      std::lock_guard<std::mutex> guard(loop.lock);
      waiting = loop.posted.size();
    }
    for (size_t i = 0; i < waiting; i++) {
      PostedMessage m;
      {
        std::lock_guard<std::mutex> guard(loop.lock);
        if (loop.posted.empty()) break;
        m = loop.posted.front();
        loop.posted.pop_front();
      }
      handler(m.msg, m.wparam, m.lparam);
      delivered++;
    }
    if (ready > 0) {
      for (size_t i = 0; i < sockets.size(); i++) {
        short revents = fds[i + 1].revents;
        if (revents & POLLNVAL) continue;  // closed behind the loop's back
        if (revents) delivered += deliver_socket_events(loop, sockets[i], revents, handler);
      }
    }
    if (delivered > 0) return delivered;
    if (deadline >= 0 && monotonic_ms() >= deadline) return 0;
  }
}

// ---- Sockets ------------------------------------------------------------------

bool platform_net_init() { return true; }

bool platform_resolve_ipv4(const char* host, uint32_t* address) {
  if (!host || !*host || !address) return false;
  in_addr dotted;
  // inet_aton takes the same shorthand forms as Winsock's inet_addr.
  if (inet_aton(host, &dotted)) {
    *address = dotted.s_addr;
    return true;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  bool ok = false;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      *address = ((sockaddr_in*)a->ai_addr)->sin_addr.s_addr;
      ok = true;
      break;
    }
  }
  freeaddrinfo(found);
  return ok;
}

plat_socket platform_socket_open() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? PLAT_INVALID_SOCKET : (plat_socket)fd;
}

int platform_socket_connect(plat_socket s, uint32_t address, int port) {
  if (s < 0 || port < 0 || port > 65535) return -1;
  sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons((uint16_t)port);
  if (connect((int)s, (sockaddr*)&to, sizeof to) == 0) return 0;
  // An interrupted connect goes on in the background, like one in progress.
  if (errno == EINPROGRESS || errno == EINTR) return 1;
  return -1;
}

int platform_socket_wait(plat_socket s, bool for_write, int timeout_ms) {
  if (s < 0) return -1;
  pollfd p{(int)s, (short)(for_write ? POLLOUT : POLLIN), 0};
  long long deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  for (;;) {
    int wait_ms = -1;
    if (deadline >= 0) {
      long long left = deadline - monotonic_ms();
      wait_ms = left > 0 ? (int)left : 0;
    }
    int n = poll(&p, 1, wait_ms);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    if (for_write) {
      // A refused connect may show as writable with the error pending.
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt((int)s, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return -1;
      if (!(p.revents & POLLOUT)) return -1;
    }
    return 1;
  }
}

int platform_socket_send(plat_socket s, const void* data, int length) {
  if (s < 0 || length < 0) return -1;
  if (length == 0) return 0;
  for (;;) {
    ssize_t n = send((int)s, data, (size_t)length, MSG_NOSIGNAL);
    if (n >= 0) return (int)n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      EventLoop& loop = event_loop();
      std::lock_guard<std::mutex> guard(loop.lock);
      if (WatchedSocket* w = find_watch(loop, (int)s)) {
        w->write_armed = true;
        w->stalled = false;
      }
      return PLAT_WOULD_BLOCK;
    }
    return -1;
  }
}

int platform_socket_recv(plat_socket s, void* buffer, int size) {
  if (s < 0 || size <= 0) return -1;
  {
    EventLoop& loop = event_loop();
    std::lock_guard<std::mutex> guard(loop.lock);
    if (WatchedSocket* w = find_watch(loop, (int)s)) {
      w->read_armed = true;
      w->stalled = false;
    }
  }
  for (;;) {
    ssize_t n = recv((int)s, buffer, (size_t)size, 0);
    if (n >= 0) return (int)n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return PLAT_WOULD_BLOCK;
    return -1;
  }
}

void platform_socket_shutdown_send(plat_socket s) {
  if (s >= 0) shutdown((int)s, SHUT_WR);
}

void platform_socket_close(plat_socket s) {
  if (s < 0) return;
  platform_socket_unwatch(s);
  close((int)s);
}

bool platform_socket_watch(plat_socket s) {
  if (s < 0 || fcntl((int)s, F_GETFD) < 0) return false;
  EventLoop& loop = event_loop();
  std::lock_guard<std::mutex> guard(loop.lock);
  if (!ensure_wake_pipe(loop)) return false;
  WatchedSocket* w = find_watch(loop, (int)s);
  if (!w) {
    loop.watched.push_back(WatchedSocket{});
    w = &loop.watched.back();
  }
  w->fd = (int)s;
  w->serial = loop.next_serial++;
  w->read_armed = true;
  w->write_armed = true;
  w->closed = false;
  w->stalled = false;
  // A loop already waiting in poll on another thread must see the new socket.
  char byte = 0;
  ssize_t written = write(loop.wake_write, &byte, 1);
  (void)written;
  return true;
}

void platform_socket_unwatch(plat_socket s) {
  EventLoop& loop = event_loop();
  std::lock_guard<std::mutex> guard(loop.lock);
  for (size_t i = 0; i < loop.watched.size(); i++) {
    if (loop.watched[i].fd == (int)s) {
      loop.watched.erase(loop.watched.begin() + (long)i);
      return;
    }
  }
}
