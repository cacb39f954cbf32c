// Posix threads, the lock and the auto-reset event. Threads are detached:
// a worker owns its job record and reports through platform_post.
#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct PlatformLock {
  std::mutex mutex;
};

struct PlatformEvent {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;
};

bool platform_start_thread(PlatformThreadMain main, void* argument) {
  if (!main) return false;
  // std::thread reports a refused thread by throwing; here it is a result.
  try {
    std::thread worker(main, argument);
    worker.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

PlatformLock* platform_lock_create() { return new (std::nothrow) PlatformLock; }
void platform_lock_enter(PlatformLock* lock) { lock->mutex.lock(); }
void platform_lock_leave(PlatformLock* lock) { lock->mutex.unlock(); }
void platform_lock_destroy(PlatformLock* lock) { delete lock; }

PlatformEvent* platform_event_create() { return new (std::nothrow) PlatformEvent; }

void platform_event_set(PlatformEvent* event) {
  {
    std::lock_guard<std::mutex> guard(event->mutex);
    event->set = true;
  }
  event->changed.notify_one();
}

bool platform_event_wait(PlatformEvent* event, int timeout_ms) {
  std::unique_lock<std::mutex> guard(event->mutex);
  auto is_set = [event] { return event->set; };
  if (timeout_ms < 0) {
    event->changed.wait(guard, is_set);
  } else if (!event->changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), is_set)) {
    return false;
  }
  event->set = false;  // auto-reset: one wait consumes one set
  return true;
}

void platform_event_destroy(PlatformEvent* event) { delete event; }

void platform_sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
