// Win32 threads (through the C runtime, which then sets up its per-thread
// data), the critical section and the auto-reset event.
#include "platform/platform.h"

#include <windows.h>
#include <process.h>

#include <new>

// Lives on the heap and is handled by pointer, because an initialized CRITICAL_SECTION must not be
// copied or moved. The owning thread may enter again, but must leave as many times as it entered.
struct PlatformLock {
  CRITICAL_SECTION section;
};

struct PlatformEvent {
  HANDLE handle;
};

namespace {

struct ThreadStart {
  PlatformThreadMain main;
  void* argument;
};

unsigned __stdcall thread_entry(void* start) {
  // Copied to the stack so the heap block can be freed before main runs, however long the job
  // lasts.
  ThreadStart job = *(ThreadStart*)start;
  delete (ThreadStart*)start;
  job.main(job.argument);
  return 0;
}

}  // namespace

bool platform_start_thread(PlatformThreadMain main, void* argument) {
  if (!main) return false;
  ThreadStart* start = new (std::nothrow) ThreadStart{main, argument};
  if (!start) return false;
  uintptr_t handle = _beginthreadex(nullptr, 0, thread_entry, start, 0, nullptr);
  if (!handle) {
    // No thread was started, so the block that thread_entry would have freed still belongs to this
    // function.
    delete start;
    return false;
  }
  // Closing the handle does not stop the thread; it only means nobody can wait for it, so argument
  // must stay valid for as long as main uses it.
  CloseHandle((HANDLE)handle);
  return true;
}

PlatformLock* platform_lock_create() {
  PlatformLock* lock = new (std::nothrow) PlatformLock;
  if (lock) InitializeCriticalSection(&lock->section);
  return lock;
}
void platform_lock_enter(PlatformLock* lock) { EnterCriticalSection(&lock->section); }
void platform_lock_leave(PlatformLock* lock) { LeaveCriticalSection(&lock->section); }
void platform_lock_destroy(PlatformLock* lock) {
  if (!lock) return;
  DeleteCriticalSection(&lock->section);
  delete lock;
}

PlatformEvent* platform_event_create() {
  // Auto-reset and initially unset: a set releases one waiter, or is kept for the next wait if
  // there is none. Several sets before a wait count as one.
  HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!handle) return nullptr;
  PlatformEvent* event = new (std::nothrow) PlatformEvent{handle};
  if (!event) CloseHandle(handle);
  return event;
}
void platform_event_set(PlatformEvent* event) { SetEvent(event->handle); }
// A negative timeout waits without limit and 0 only polls. A timeout and a failed wait both return
// false.
bool platform_event_wait(PlatformEvent* event, int timeout_ms) {
  return WaitForSingleObject(event->handle, timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms) == WAIT_OBJECT_0;
}
void platform_event_destroy(PlatformEvent* event) {
  if (!event) return;
  CloseHandle(event->handle);
  delete event;
}

void platform_sleep_ms(int ms) { Sleep(ms > 0 ? (DWORD)ms : 0); }
