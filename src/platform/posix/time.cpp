// Posix tick count and clocks.
#include "platform/platform.h"

#include <time.h>

uint32_t platform_tick_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Truncated to 32 bits it wraps like GetTickCount, which the core expects.
  return (uint32_t)((unsigned long long)now.tv_sec * 1000ULL + (unsigned long long)now.tv_nsec / 1000000ULL);
}

uint32_t platform_unix_time() { return (uint32_t)time(nullptr); }

LocalTime platform_local_time(uint32_t t) {
  time_t value = (time_t)t;
  tm local;
  LocalTime out = {1970, 1, 1, 0, 0, 0, 4};
  if (!localtime_r(&value, &local)) return out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  out.second = local.tm_sec;
  out.weekday = local.tm_wday;  // 0 Sunday, as SYSTEMTIME
  return out;
}
