// The conversation window, class ZrvMsgBox: one or more conversations as
// tabs, each with its history view and input box, and per window the tab
// strip, the header about the active contact, the offer bar for strangers,
// the toolbar, the Send button, the avatars and the status line. It owns the
// MessageWindow records (an unordered array); the conversations stay the
// conversation model's. The seam the model drives is
// chat/conversation_window_seam.h; the arithmetic chat/conversation_layout.h.
#pragma once

#include <windows.h>

struct Conversation;

struct MessageWindow {
  RECT banner_rect;       // empty: no banner shown
  HWND hwnd;
  Conversation** tabs;    // capacity grows by 8
  int tab_count;
  int tab_capacity;
  int active_tab;
  int shake_steps;
  int home_x, home_y;
  int hover_tab;          // -1 = none
  int hover_close;
  int pressed_close;
  bool tracking_leave;
  bool blink_phase;       // the unread icon shows on every other 500 ms tick
  unsigned serial;        // creation order: the newest window is the largest
  HWND toolbar[8];        // in the row's order (conversation_layout.h ToolbarIds)
  HWND send_button;
  HWND offer_add;
  HWND offer_block;
  RECT offer_close_rect;  // the offer bar's close mark, empty when not shown
};

void activate_tab(MessageWindow* window, int index);
void close_tab(MessageWindow* window, int index);
// The message font changed: every input box takes it and every history
// view lays out again.
void apply_message_font_to_all_windows();
