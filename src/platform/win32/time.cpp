// Win32 tick count and clocks.
#include "platform/platform.h"

#include <windows.h>

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
const unsigned long long UNIX_EPOCH_FILETIME = 116444736000000000ULL;

}  // namespace

// Wraps to 0 after about 49.7 days, so compare two ticks by their unsigned difference, not by
// which is larger.
uint32_t platform_tick_ms() { return GetTickCount(); }

uint32_t platform_unix_time() {
  SYSTEMTIME now;
  FILETIME file_time;
  GetSystemTime(&now);
  SystemTimeToFileTime(&now, &file_time);
  unsigned long long ticks = ((unsigned long long)file_time.dwHighDateTime << 32) | file_time.dwLowDateTime;
  // FILETIME counts 100-nanosecond steps, 10000000 to the second; the division drops the fraction.
  // A count of 116444736010000000 gives 1.
  return (uint32_t)((ticks - UNIX_EPOCH_FILETIME) / 10000000ULL);
}

LocalTime platform_local_time(uint32_t t) {
  // Returned unchanged if the conversion to UTC fails: midnight of 1970-01-01, a Thursday, with
  // weekdays counted from Sunday as 0.
  LocalTime out = {1970, 1, 1, 0, 0, 0, 4};
  // Widened before multiplying: t = 1000 already gives 10000000000, more than 32 bits hold.
  unsigned long long ticks = (unsigned long long)t * 10000000ULL + UNIX_EPOCH_FILETIME;
  FILETIME file_time;
  file_time.dwLowDateTime = (DWORD)ticks;
  file_time.dwHighDateTime = (DWORD)(ticks >> 32);
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&file_time, &utc)) return out;
  // Converts with the daylight rule of that date, not of today; Windows 9x
  // lacks the function and takes today's bias instead.
  typedef BOOL(WINAPI * ToLocalFunction)(const TIME_ZONE_INFORMATION*, const SYSTEMTIME*, SYSTEMTIME*);
  // Looked up on the first call only. kernel32.dll is loaded in every Win32 process, so its handle
  // is fetched without loading it.
  static ToLocalFunction to_local = (ToLocalFunction)(void*)GetProcAddress(
      GetModuleHandleA("kernel32.dll"), "SystemTimeToTzSpecificLocalTime");
  FILETIME local_file_time;
  if (to_local) {
    // A null zone means the one currently set in Windows. If the conversion fails, the UTC time is
    // shown instead.
    if (!to_local(nullptr, &utc, &local)) local = utc;
  } else if (!FileTimeToLocalFileTime(&file_time, &local_file_time) ||
             !FileTimeToSystemTime(&local_file_time, &local)) {
    local = utc;
  }
  out.year = local.wYear;
  out.month = local.wMonth;
  out.day = local.wDay;
  out.hour = local.wHour;
  out.minute = local.wMinute;
  out.second = local.wSecond;
  out.weekday = local.wDayOfWeek;
  return out;
}
