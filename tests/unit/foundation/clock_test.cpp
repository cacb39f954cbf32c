// The driven clock, the server offset and the date formats. Local time is
// UTC here (TZ=UTC: set below natively, by the test's environment under
// Wine), so that "the same local day" does not depend on the machine.
#include "foundation/clock.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "foundation/texts.h"
#include "platform/platform.h"

namespace {

#if !defined(_WIN32)
const bool utc_zone = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();
#endif

const uint32_t JUNE_15_2026_NOON = 1781524800;  // Monday 15.06.2026 12:00 UTC
const uint32_t HOUR = 3600;
const uint32_t DAY = 24 * HOUR;

struct DrivenClock {
  bool saved_english = english;
  int32_t saved_offset = server_time_offset;
  explicit DrivenClock(uint32_t unix_seconds, uint32_t tick = 1000) { clock_drive(tick, unix_seconds); }
  ~DrivenClock() {
    clock_release();
    english = saved_english;
    server_time_offset = saved_offset;
  }
};

TEST(Clock, DrivenClocksMoveTogetherWithoutLosingMilliseconds) {
  DrivenClock clock(JUNE_15_2026_NOON, 5000);
  EXPECT_EQ(tick_now(), 5000u);
  EXPECT_EQ(system_unix_now(), JUNE_15_2026_NOON);
  clock_advance(400);
  clock_advance(400);
  EXPECT_EQ(tick_now(), 5800u);
  EXPECT_EQ(system_unix_now(), JUNE_15_2026_NOON);
  clock_advance(400);  // 1200 ms in all: one whole second
  EXPECT_EQ(system_unix_now(), JUNE_15_2026_NOON + 1);
  clock_advance(90 * 1000 + 800);
  EXPECT_EQ(system_unix_now(), JUNE_15_2026_NOON + 92);
  EXPECT_EQ(tick_now(), 5000u + 1200 + 90800);
}

TEST(Clock, DrivenTickWrapsLikeTheSystemOne) {
  DrivenClock clock(JUNE_15_2026_NOON, 0xFFFFFF00u);
  clock_advance(0x200);
  EXPECT_EQ(tick_now(), 0x100u);
  // Elapsed time across the wrap still comes out right in unsigned arithmetic.
  EXPECT_EQ(tick_now() - 0xFFFFFF00u, 0x200u);
}

TEST(Clock, ReleasedClockReadsThePlatform) {
  {
    DrivenClock clock(1000);
    EXPECT_EQ(system_unix_now(), 1000u);
  }
  uint32_t platform_now = platform_unix_time();
  uint32_t now = system_unix_now();
  EXPECT_GE(now, platform_now);
  EXPECT_LE(now, platform_now + 5);
  EXPECT_GT(now, JUNE_15_2026_NOON - 400 * DAY);  // a real clock, not zero
  // Advancing a clock that is not driven moves nothing.
  clock_advance(10 * 1000 * 1000);
  EXPECT_LE(system_unix_now(), platform_unix_time() + 5);
}

TEST(Clock, ServerOffsetCorrectsNow) {
  DrivenClock clock(JUNE_15_2026_NOON);
  server_time_offset = -120;
  EXPECT_EQ(now_server(), JUNE_15_2026_NOON - 120);
  server_time_offset = 3 * HOUR;
  EXPECT_EQ(now_server(), JUNE_15_2026_NOON + 3 * HOUR);
}

TEST(Clock, LocalCalendarAndSameDay) {
  LocalTime t = unix_to_local(JUNE_15_2026_NOON + 5 * 60 + 7);
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 15);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 7);
  uint32_t midnight = JUNE_15_2026_NOON - 12 * HOUR;
  EXPECT_TRUE(same_day(midnight, midnight + DAY - 1));
  EXPECT_FALSE(same_day(midnight - 1, midnight));
  EXPECT_FALSE(same_day(midnight, midnight + 365 * DAY));  // same date a year on
}

TEST(FormatTime, WithAndWithoutTheDate) {
  char text[32];
  EXPECT_STREQ(format_time(1767427500, true, text, sizeof text), "03.01.2026 08:05");
  EXPECT_STREQ(format_time(1767427500, false, text, sizeof text), "08:05");
  char small[6];
  EXPECT_STREQ(format_time(1767427500, true, small, sizeof small), "03.01");  // cut, terminated
}

TEST(FormatSmartTime, EachRangeOfAge) {
  DrivenClock clock(JUNE_15_2026_NOON);
  struct Case { uint32_t t; bool with_time; bool english; const char* text; } cases[] = {
      {0, true, true, ""},
      {31622399, true, true, ""},             // still within the first 366 days
      {31622400, true, true, "02.01.1971"},
      {JUNE_15_2026_NOON - 11 * HOUR - 55 * 60, true, true, "00:05"},  // today
      {JUNE_15_2026_NOON + 11 * HOUR, false, true, "23:00"},           // today, with_time or not
      {1781481540, true, true, "14 Jun 23:59"},  // yesterday, one minute before midnight
      {1781481540, false, true, "14 Jun"},
      {1767427500, true, true, "3 Jan 08:05"},
      {1767427500, true, false, "3 янв 08:05"},
      {1767427500 + 120 * DAY, false, false, "3 мая"},
      {1767225540, true, true, "31.12.2025"},  // last year
      {1767225540, false, false, "31.12.2025"},
      {JUNE_15_2026_NOON + 400 * DAY, true, true, "20.07.2027"},  // a clock far ahead
  };
  for (const Case& c : cases) {
    english = c.english;
    char text[32];
    EXPECT_STREQ(format_smart_time(c.t, c.with_time, text, sizeof text), c.text) << c.t;
  }
}

TEST(FormatSmartTime, TodayIsTheServersToday) {
  DrivenClock clock(1781566200);   // 23:30 on the 15th by the local clock
  const uint32_t ten_past_midnight = 1781568600;  // 00:10 on the 16th
  char text[32];
  english = true;
  EXPECT_STREQ(format_smart_time(ten_past_midnight, true, text, sizeof text), "16 Jun 00:10");
  server_time_offset = HOUR;  // the server is already past midnight
  EXPECT_STREQ(format_smart_time(ten_past_midnight, true, text, sizeof text), "00:10");
  EXPECT_STREQ(format_smart_time(1781566200, true, text, sizeof text), "15 Jun 23:30");
}

}  // namespace
