// The main window, class ZrvMain: the borderless rounded home window with
// the own identity and status, the toolbar, the list area, the system
// message bar, the menu button and the search box, all painted and
// hit-tested by itself (geometry in main_layout.h); its two menus
// (menu_model.h); and the receiver of the tray icon's mouse events, a
// second start's hand-over, the internal commands, the network messages
// and the 1000 ms (keep-alive, auto-away) and 500 ms (blink) timers.
#pragma once

#include <windows.h>

#include "ui/controls.h"  // desktop_work_area

bool register_main_window_class(HINSTANCE instance);
// Placed from ClX, ClY, ClW, ClH on the work area; created hidden.
HWND create_main_window(HINSTANCE instance);
// Hide: the side panel, then the window. Show: restored, in front, back on
// the screen when it had fallen off it, the side panel along.
void show_main_window(bool show);
bool main_window_blink_on();
// The desktop work area, the whole primary screen when the system cannot tell.
// A line shown in the list area while no sign-in window exists (local text).
void set_main_window_notice(const char* text);
// The main menu at a screen point; from the tray (or upward) it opens
// upwards from the point and carries the tray's own items.
void show_main_menu(int x, int y, bool from_tray, bool upward);
void show_status_menu(int x, int y);
// The own avatar picture changed: the 36-pixel copy is made again.
void rebuild_own_avatar();
