// Time: the tick count and the system clock as the core reads them, the
// server-corrected "now", and the date formats. Tests drive both clocks
// through clock_drive so that time-outs run without waiting.
#pragma once

#include <cstdint>

uint32_t tick_now();          // milliseconds, wraps; the platform tick unless driven
uint32_t system_unix_now();   // the platform clock unless driven
void clock_drive(uint32_t tick_ms, uint32_t unix_seconds);  // switch to a driven clock
void clock_advance(uint32_t ms);                            // moves both driven clocks
void clock_release();                                       // back to the platform clocks

extern int32_t server_time_offset;  // seconds added to the local clock
uint32_t now_server();

struct LocalTime;
LocalTime unix_to_local(uint32_t t);
bool same_day(uint32_t a, uint32_t b);
// Both write into dst (size bytes) and return dst.
char* format_time(uint32_t t, bool with_date, char* dst, int size);
char* format_smart_time(uint32_t t, bool with_time, char* dst, int size);
