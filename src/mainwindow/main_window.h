// The main window, class ZrvMain: for now the small form that owns the two
// timers (1000 ms: keep-alive and conversations; 500 ms: the tray blink),
// hands network messages to the transport, receives the tray icon's mouse
// events, the internal commands, the "TaskbarCreated" broadcast and a second
// start's hand-over, and paints the own identity and connection state.
#pragma once

#include <windows.h>

bool register_main_window_class(HINSTANCE instance);
// Placed from ClX, ClY, ClW, ClH on the work area; created hidden.
HWND create_main_window(HINSTANCE instance);
void show_main_window(bool show);
bool main_window_blink_on();
// A line shown under the status while no sign-in window exists (local text).
void set_main_window_notice(const char* text);
