// What the tray icon and the main window's caption show, as pure rules over
// the state they depend on; tray.cpp and the caption code draw the result.
#pragma once

#include <cstdint>

const int TRAY_TIP_SIZE = 64;  // 63 characters and the terminator
const int TRAY_ICON_MESSAGE = -1;  // the unread-message picture; 0-7 are status icons

enum TrayConnection { TRAY_OFFLINE = 0, TRAY_CONNECTING = 1, TRAY_SIGNED_IN = 2 };

struct TrayFacts {
  int32_t own_uin;         // 0 while unknown
  TrayConnection connection;
  int own_status;          // 0-6 while signed in
  const char* status_name; // the own status's display name
  int unread;              // unread messages waiting
  bool blink_on;           // the main window's blink phase
  int notifications;       // service notification total
  uint32_t tick;           // system time in ms (the connecting icon alternates every 500 ms)
};

// TRAY_ICON_MESSAGE or the status code whose tray icon is shown.
int tray_icon_choice(const TrayFacts* facts);
// The tooltip in the current language, cut to 63 characters.
void tray_tooltip(const TrayFacts* facts, char* dst, int size);

// The main window's caption: "Zorvi - <nick>" once the UIN is known
// (nick_utf8 converted to local text), else "Zorvi".
void main_window_title(int32_t own_uin, const char* nick_utf8, char* dst, int size);
// The caption's icon: the own status when signed in, else offline (7).
int main_window_icon_choice(TrayConnection connection, int own_status);
