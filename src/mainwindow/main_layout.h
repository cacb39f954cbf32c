// The main window's geometry as pure arithmetic: the 18 hot regions of its
// client area, the toolbar button width, where the contact list and the
// search box go, the simulated frame of the borderless window, the own
// number with dashes, the mail badge, the off-screen correction and the
// split of the product name into its two title colours. The window paints
// and hit-tests with what these compute.
#pragma once

#include <cstdint>

#include "ui/geometry.h"

enum MainRegion {
  REGION_MINIMIZE = 0,
  REGION_CLOSE = 1,
  REGION_TITLE = 2,
  REGION_PANEL_TOGGLE = 3,
  REGION_ADD_CONTACT = 4,
  REGION_FIND_PEOPLE = 5,
  REGION_MAIL = 6,
  REGION_SETTINGS = 7,
  REGION_STATUS = 8,
  REGION_AVATAR = 9,
  REGION_NICK = 10,
  REGION_STATUS_MESSAGE = 11,
  REGION_ALL_TAB = 12,
  REGION_ONLINE_TAB = 13,
  REGION_NUMBER = 14,
  REGION_SYSTEM_BAR = 15,
  REGION_MENU = 16,
  REGION_SEARCH_PEOPLE = 17,
  REGION_COUNT = 18,
};

struct MainLayout {
  int width, height;
  UiRect regions[REGION_COUNT];
  UiRect list;    // the contact list child (left, top, right, bottom)
  UiRect search;  // the search box child
};

// Toolbar button width: 46, or (W - 33) / 4 on a window narrower than 221.
int toolbar_button_width(int client_width);
void compute_main_layout(int client_width, int client_height, MainLayout* out);
// The first region (in index order) that holds the point, or -1.
int main_region_at(const MainLayout* layout, int x, int y);
// The status button, the title, the system-message bar and the menu button
// act when the button goes down; the others when it is released over them.
bool region_acts_on_press(int region);
// The hand cursor shows over every hovered region except the title.
bool region_shows_hand(int region);
// The tooltip of a region in the current language; null for the nick line.
const char* region_tooltip(int region);

// Where a point of the client area lies on the simulated frame.
enum MainFrameHit {
  FRAME_CLIENT,
  FRAME_CAPTION,
  FRAME_LEFT,
  FRAME_RIGHT,
  FRAME_TOP,
  FRAME_BOTTOM,
  FRAME_TOP_LEFT,
  FRAME_TOP_RIGHT,
  FRAME_BOTTOM_LEFT,
  FRAME_BOTTOM_RIGHT,
};
int main_frame_hit(const MainLayout* layout, int x, int y);

// "123-456-789": a dash before every group of three digits counted from the
// right. Zero and negative numbers give the plain decimal form.
void uin_with_dashes(int32_t uin, char* dst, int size);

// The mail badge: the count, or "99+" from 100 on.
void mail_badge_text(int count, char* dst, int size);
// The badge box on the mail button for a text of text_width pixels: at
// least 15 wide, from the button's top + 1 to top + 15.
UiRect mail_badge_box(const UiRect* button, int text_width);

// True when a window at this rectangle has fallen off the virtual screen
// (x0, y0, width, height) and must move back to the work area.
bool main_window_off_screen(const UiRect* window, int x0, int y0, int width, int height);

// Bytes of the product name drawn in the first title colour.
int product_name_split(const char* name);
