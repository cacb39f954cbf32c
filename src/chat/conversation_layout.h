// The arithmetic of the conversation window, apart from any window: where
// the window opens, where every part of it goes at a client size, the tab
// strip's widths, hit tests and cycling, the toolbar row, the offer bar's
// text variant, what Enter does in the input box, and the wake-up shake.
#pragma once

#include "ui/geometry.h"

const int MessageWindowMinWidth = 420;
const int MessageWindowMinHeight = 340;
const int MessageWindowMinHeightBanner = 407;
const int TabStripHeight = 28;
const int TabMaxWidth = 168;
const int ShakeSteps = 10;

// ---- Placement -------------------------------------------------------------------------
// The stored geometry checked against the work area (too small or too large
// sizes reset, a position off or at the edge of the work area centred), then
// moved 24 pixels right and down per window already open.
UiRect place_message_window(int x, int y, int width, int height, const UiRect* work, int open_windows);

// ---- Layout ----------------------------------------------------------------------------
struct MessageWindowLayout {
  UiRect banner;     // empty without a banner
  UiRect tab_strip;  // empty without tabs
  UiRect header;
  UiRect offer;      // empty without the offer bar
  UiRect history;
  UiRect input;
  int toolbar_y;
  UiRect send;
  UiRect status;
  int avatar_x;      // the right column
  int contact_avatar_y;
  int own_avatar_y;
};
void layout_message_window(int width, int height, bool tabs_shown, bool offer_shown, bool banner_shown,
                           MessageWindowLayout* out);
inline bool tab_strip_shown(bool tabs_setting, int tab_count) { return tabs_setting || tab_count > 1; }

// ---- Tabs ------------------------------------------------------------------------------
int tab_width(int client_width, int tab_count);
UiRect tab_rect(int index, int width);
UiRect tab_close_rect(const UiRect* tab, bool active);
// The tab under (x, y), -1 for none; *on_close tells whether it is its close box.
int tab_hit(int x, int y, int client_width, int tab_count, int active, bool* on_close);
// The next (or previous) tab, wrapping; the same index with fewer than two.
int cycle_tab(int active, int tab_count, bool backwards);
// The tab shown after tab `closed` went, `remaining` tabs being left: the
// same conversation when another tab closed, else the one that took the
// closed tab's place (the new last one at the end); -1 when none is left.
int active_after_close(int active, int closed, int remaining);

// ---- Toolbar ---------------------------------------------------------------------------
// Order of the row: Smileys, Font, Text color, Wake up, History, Info, Add, Ignore.
const int ToolbarButtonCount = 8;
extern const int ToolbarIds[ToolbarButtonCount];
// x of each visible button (hidden ones get -1 and take no place).
void layout_toolbar(const bool visible[ToolbarButtonCount], int x[ToolbarButtonCount]);

// ---- Offer bar -------------------------------------------------------------------------
// Picks the first of three text variants whose row fits the bar, the
// third when none does; gives the two button widths for that variant.
int offer_variant(const int add_caption[3], const int block_caption[3], const int text[3], int bar_width,
                  int* add_width, int* block_width);

// ---- Keys ------------------------------------------------------------------------------
enum EnterAction { EnterDefault = 0, EnterSend = 1, EnterNewLine = 2 };
// What Enter does in the input box; *swallow tells whether the character
// it produces is dropped (EnterDefault lets the edit control insert it).
EnterAction enter_key_action(bool enter_sends, bool ctrl, bool shift, bool* swallow);

// ---- Wake-up shake ---------------------------------------------------------------------
// Offset of the step with n steps left (n from 10 down to 1).
void shake_offset(int steps_left, int* dx, int* dy);
