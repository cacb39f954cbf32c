#include "foundation/clock.h"

#include <atomic>
#include <cstdio>

#include "foundation/text.h"
#include "foundation/texts.h"
#include "platform/platform.h"

int32_t server_time_offset = 0;

namespace {

// Atomic because network threads read the clock while a test drives it.
struct ClockState {
  std::atomic<bool> driven{false};
  std::atomic<uint32_t> tick_ms{0};
  std::atomic<uint32_t> unix_seconds{0};
  uint32_t sub_second_ms = 0;  // driven milliseconds not yet a whole second; the driving thread's own
};
ClockState clock_state;

// Times up to the end of 1970's first 366 days stand for "no time at all".
const uint32_t NO_TIME_LIMIT = 31622399;

}  // namespace

uint32_t tick_now() { return clock_state.driven ? clock_state.tick_ms.load() : platform_tick_ms(); }

uint32_t system_unix_now() { return clock_state.driven ? clock_state.unix_seconds.load() : platform_unix_time(); }

void clock_drive(uint32_t tick_ms, uint32_t unix_seconds) {
  clock_state.tick_ms = tick_ms;
  clock_state.unix_seconds = unix_seconds;
  clock_state.sub_second_ms = 0;
  clock_state.driven = true;
}

void clock_advance(uint32_t ms) {
  if (!clock_state.driven) return;
  clock_state.tick_ms += ms;  // wraps, like the system tick count
  uint32_t total = clock_state.sub_second_ms + ms % 1000;
  clock_state.unix_seconds += ms / 1000 + total / 1000;
  clock_state.sub_second_ms = total % 1000;
}

void clock_release() { clock_state.driven = false; }

uint32_t now_server() { return system_unix_now() + static_cast<uint32_t>(server_time_offset); }

LocalTime unix_to_local(uint32_t t) { return platform_local_time(t); }

bool same_day(uint32_t a, uint32_t b) {
  LocalTime x = unix_to_local(a);
  LocalTime y = unix_to_local(b);
  return x.year == y.year && x.month == y.month && x.day == y.day;
}

// Formats go through a local buffer and text_copy: not every C runtime's
// snprintf terminates a cut result.
char* format_time(uint32_t t, bool with_date, char* dst, int size) {
  if (!dst || size <= 0) return dst;
  LocalTime lt = unix_to_local(t);
  char text[64];
  if (with_date) {
    snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", lt.day, lt.month, lt.year, lt.hour, lt.minute);
  } else {
    snprintf(text, sizeof text, "%02d:%02d", lt.hour, lt.minute);
  }
  text_copy(dst, text, size);
  return dst;
}

char* format_smart_time(uint32_t t, bool with_time, char* dst, int size) {
  if (!dst || size <= 0) return dst;
  dst[0] = 0;
  if (t <= NO_TIME_LIMIT) return dst;
  LocalTime lt = unix_to_local(t);
  LocalTime now = unix_to_local(now_server());
  char text[64];
  const size_t n = sizeof text;
  if (lt.year == now.year && lt.month == now.month && lt.day == now.day) {
    snprintf(text, n, "%02d:%02d", lt.hour, lt.minute);
  } else if (lt.year == now.year) {
    if (with_time) {
      snprintf(text, n, "%d %s %02d:%02d", lt.day, month_abbreviation(lt.month), lt.hour, lt.minute);
    } else {
      snprintf(text, n, "%d %s", lt.day, month_abbreviation(lt.month));
    }
  } else {
    snprintf(text, n, "%02d.%02d.%04d", lt.day, lt.month, lt.year);
  }
  text_copy(dst, text, size);
  return dst;
}
