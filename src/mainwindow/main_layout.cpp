/*
 * Holds the main window's geometry and the small text rules that go with it, without touching a
 * window. compute_main_layout turns a client size into rectangles, and the hit tests then read
 * that same MainLayout, so it must be computed again after each size change. main_frame_hit
 * settles borders and corners first and asks main_region_at only for points in the caption strip.
 */
#include "mainwindow/main_layout.h"

#include "foundation/text.h"
#include "foundation/texts.h"

static UiRect rect(int left, int top, int right, int bottom) { return UiRect{left, top, right, bottom}; }

// The 33 pixels are the 25 left of the first button, three gaps of 2 and 2 at the right. At width
// 220 the division gives 187 / 4 = 46, so the size does not jump where the fixed width takes over.
int toolbar_button_width(int client_width) { return client_width < 221 ? (client_width - 33) / 4 : 46; }

void compute_main_layout(int w, int h, MainLayout* out) {
  out->width = w;
  out->height = h;
  UiRect* r = out->regions;
  r[REGION_MINIMIZE] = rect(w - 48, 8, w - 29, 26);
  r[REGION_CLOSE] = rect(w - 26, 8, w - 7, 26);
  r[REGION_TITLE] = rect(6, 5, 86, 29);
  r[REGION_PANEL_TOGGLE] = rect(7, 33, 21, 73);
  int e = toolbar_button_width(w);
  for (int k = 0; k < 4; k++) {
    int left = 25 + k * (e + 2);
    // Relies on the four region numbers from REGION_ADD_CONTACT on being consecutive. With
    // 46-pixel buttons the left edges are 25, 73, 121 and 169.
    r[REGION_ADD_CONTACT + k] = rect(left, 33, left + e, 73);
  }
  r[REGION_STATUS] = rect(7, 78, w - 7, 102);
  r[REGION_AVATAR] = rect(9, 108, 47, 146);
  r[REGION_NICK] = rect(54, 108, w - 8, 125);
  r[REGION_STATUS_MESSAGE] = rect(54, 127, w - 8, 145);
  r[REGION_ALL_TAB] = rect(7, 152, 35, 175);
  r[REGION_ONLINE_TAB] = rect(36, 152, 64, 175);
  r[REGION_NUMBER] = rect(66, 154, w - 7, 175);
  r[REGION_SYSTEM_BAR] = rect(7, h - 58, w - 7, h - 37);
  r[REGION_MENU] = rect(7, h - 32, 78, h - 8);
  r[REGION_SEARCH_PEOPLE] = rect(w - 35, h - 32, w - 7, h - 8);
  // The bottom works out to h - 60, two pixels above the system bar: at height 500 the list runs
  // from 175 to 440 and the bar starts at 442.
  out->list = rect(7, 175, w - 7, 175 + (h - 235));
  // The right edge is w - 39, which leaves 4 pixels to the people search button, the same gap as
  // after the menu button.
  out->search = rect(82, h - 31, 82 + (w - 121), h - 31 + 22);
}

int main_region_at(const MainLayout* layout, int x, int y) {
  for (int i = 0; i < REGION_COUNT; i++) {
    const UiRect& r = layout->regions[i];
    // Right and bottom edges are exclusive, so a point on the shared edge of two touching regions
    // belongs to one of them. If regions overlap, the lower number wins.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

bool region_acts_on_press(int region) {
  return region == REGION_TITLE || region == REGION_STATUS || region == REGION_SYSTEM_BAR || region == REGION_MENU;
}

bool region_shows_hand(int region) { return region >= 0 && region != REGION_TITLE; }

const char* region_tooltip(int region) {
  switch (region) {
    case REGION_MINIMIZE: return tr("Minimize to tray", "Свернуть в трей");
    case REGION_CLOSE: return tr("Close to tray (Zorvi stays online)", "Закрыть в трей (Zorvi останется в сети)");
    case REGION_TITLE: return tr("Main menu", "Главное меню");
    case REGION_PANEL_TOGGLE:
      return tr("Services: mail, Plumora, dating, blog, forums", "Сервисы: почта, Plumora, знакомства, блог, форумы");
    case REGION_ADD_CONTACT: return tr("Add contact", "Добавить контакт");
    case REGION_FIND_PEOPLE: return tr("Find people", "Поиск людей");
    case REGION_MAIL: return tr("Pellin Mail", "Почта Pellin");
    case REGION_SETTINGS: return tr("Settings", "Настройки");
    case REGION_STATUS: return tr("Change status", "Сменить статус");
    case REGION_AVATAR: return tr("My profile", "Моя анкета");
    case REGION_STATUS_MESSAGE:
      return tr("Status message: what's new with you?", "Статусное сообщение: что у вас нового?");
    case REGION_ALL_TAB: return tr("All contacts", "Все контакты");
    case REGION_ONLINE_TAB: return tr("Online only", "Только в сети");
    case REGION_NUMBER: return tr("Your Zorvi number (click to copy)", "Ваш номер Zorvi (щёлкните, чтобы скопировать)");
    case REGION_SYSTEM_BAR: return tr("System messages", "Системные сообщения");
    case REGION_MENU: return tr("Main menu", "Главное меню");
    case REGION_SEARCH_PEOPLE: return tr("Find people in Zorvi", "Найти людей в Zorvi");
  }
  // Reached for -1 and for regions without a hint, such as REGION_NICK, so callers must expect
  // null.
  return nullptr;
}

int main_frame_hit(const MainLayout* layout, int x, int y) {
  int w = layout->width, h = layout->height;
  // Corners are tested before edges because they reach further along the border: at width 300 the
  // point (292, 2) is the top right corner, though the right edge only starts at 296.
  if (y < 4) {
    if (x < 10) return FRAME_TOP_LEFT;
    if (x >= w - 9) return FRAME_TOP_RIGHT;
  }
  if (y < h - 5) {
    if (x <= 3) return FRAME_LEFT;
  } else {
    if (x < 12) return FRAME_BOTTOM_LEFT;
    if (x >= w - 11) return FRAME_BOTTOM_RIGHT;
  }
  if (x >= w - 4) return FRAME_RIGHT;
  if (y < 4) return FRAME_TOP;
  if (y >= h - 4) return FRAME_BOTTOM;
  if (y > 29) return FRAME_CLIENT;
  int region = main_region_at(layout, x, y);
  // These three must count as client area to get their own clicks; the rest of the strip down to y
  // = 29 drags the window as its caption.
  if (region == REGION_MINIMIZE || region == REGION_CLOSE || region == REGION_TITLE) return FRAME_CLIENT;
  return FRAME_CAPTION;
}

void uin_with_dashes(int32_t uin, char* dst, int size) {
  char digits[16];
  int_to_text(uin, digits, sizeof digits);
  if (uin <= 0) {
    text_copy(dst, digits, size);
    return;
  }
  char out[24];
  int n = text_length(digits), o = 0;
  for (int i = 0; i < n; i++) {
    // A dash goes in where a multiple of three digits remains: 1234567 has 6 left at i = 1 and 3
    // at i = 4, giving 1-234-567. The i > 0 test keeps 123456 from starting with a dash.
    if (i > 0 && (n - i) % 3 == 0) out[o++] = '-';
    out[o++] = digits[i];
  }
  out[o] = 0;
  text_copy(dst, out, size);
}

void mail_badge_text(int count, char* dst, int size) {
  if (count >= 100) {
    text_copy(dst, "99+", size);
  } else {
    int_to_text(count, dst, size);
  }
}

UiRect mail_badge_box(const UiRect* button, int text_width) {
  int x0 = button->right - 9 - text_width / 2;
  UiRect box = {x0 - 4, button->top + 1, x0 + text_width + 4, button->top + 15};
  // Keeps short counts at least 15 pixels wide. With the button's right edge at 100 and text 5
  // wide, x0 is 89 and the box 85 to 98, so its right edge moves to 100.
  if (box.right - box.left < 15) box.right = x0 + 11;
  return box;
}

bool main_window_off_screen(const UiRect* window, int x0, int y0, int width, int height) {
  // At least 40 columns must stay inside the area: with x0 = 0 and width 1024, a left edge of 984
  // still passes and 985 does not. Vertically only the top edge counts, so a window may hang over
  // the bottom.
  return window->right <= x0 + 39 || window->left >= x0 + width - 39 || window->top < y0 - 10 ||
         window->top >= y0 + height - 39;
}

int product_name_split(const char* name) {
  // "Zor" and "vi": the name's two syllables.
  int n = text_length(name);
  // A name shorter than three characters splits at its end, so the index never passes the
  // terminating zero.
  return n > 3 ? 3 : n;
}
