/*
 * Turns sizes, counts and flags into rectangles, indices and offsets for the conversation window,
 * with no state kept between calls. Coordinates are client pixels, except in window placement,
 * which uses those of the work area. Tab drawing and hit testing agree only when both take their
 * width from the same client width and tab count, since the hit test recomputes it.
 */
#include "chat/conversation_layout.h"

UiRect place_message_window(int x, int y, int width, int height, const UiRect* work, int open_windows) {
  int work_w = work->right - work->left;
  int work_h = work->bottom - work->top;
  if (width < MessageWindowMinWidth || width > work_w) width = 520;
  if (height < MessageWindowMinHeight || height > work_h) height = 460;
  // Tested before the cascade shift, so a stored position counts as given; x may be at most 60
  // pixels short of the right edge.
  if (x < work->left || x > work->right - 60 || y < work->top || y > work->bottom - 60) {
    x = work->left + (work_w - width) / 2;
    y = work->top + (work_h - height) / 2;
  }
  x += 24 * open_windows;
  y += 24 * open_windows;
  return UiRect{x, y, x + width, y + height};
}

void layout_message_window(int w, int h, bool tabs_shown, bool offer_shown, bool banner_shown,
                           MessageWindowLayout* out) {
  *out = MessageWindowLayout{};
  if (banner_shown) {
    int left = w < 480 ? 4 : (w - 472) / 2;
    int right = left + 472;
    if (right > w - 4) right = w - 4;
    out->banner = UiRect{left, h - 63, right, h - 2};
    // Everything below is laid out against the reduced height, so the banner pushes the
    // bottom-anchored parts up by 67 pixels.
    h -= 67;
  }
  if (tabs_shown) out->tab_strip = UiRect{0, 0, w, TabStripHeight};
  int header_top = tabs_shown ? 30 : 2;
  out->header = UiRect{6, header_top, w - 87, header_top + 37};
  if (offer_shown) out->offer = tabs_shown ? UiRect{6, 70, w - 88, 102} : UiRect{6, 42, w - 88, 74};
  // Top of the history: 106 with tabs and offer bar, 78 without tabs, 70 without the offer, 42
  // with neither.
  int t = 106;
  if (!tabs_shown) t -= 28;
  if (!offer_shown) t -= 36;
  out->history = UiRect{6, t, 6 + w - 94, h - 122};
  out->input = UiRect{6, h - 94, 6 + w - 94, h - 94 + 62};
  out->toolbar_y = h - 120;
  out->send = UiRect{w - 196, h - 28, w - 196 + 108, h - 28 + 25};
  out->status = UiRect{8, h - 30, w - 204, h - 2};
  out->avatar_x = w - 76;
  out->contact_avatar_y = header_top + 2;
  out->own_avatar_y = h - 94;
}

int tab_width(int client_width, int tab_count) {
  if (tab_count < 1) tab_count = 1;
  int w = (client_width - 10) / tab_count;
  if (w > TabMaxWidth) w = TabMaxWidth;
  return w < 1 ? 1 : w;
}

UiRect tab_rect(int index, int width) { return UiRect{6 + index * width, 4, 6 + index * width + width - 2, 28}; }

// The box sits one pixel lower on an inactive tab, so hit tests need the active index too.
UiRect tab_close_rect(const UiRect* tab, bool active) {
  int top = tab->top + 12 - 7 + (active ? 0 : 1);
  return UiRect{tab->right - 20, top, tab->right - 6, top + 14};
}

namespace {
bool inside(const UiRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

int tab_hit(int x, int y, int client_width, int tab_count, int active, bool* on_close) {
  if (on_close) *on_close = false;
  int w = tab_width(client_width, tab_count);
  for (int i = 0; i < tab_count; ++i) {
    UiRect r = tab_rect(i, w);
    // The two-pixel gap between tabs belongs to none and yields -1.
    if (!inside(r, x, y)) continue;
    if (on_close) *on_close = inside(tab_close_rect(&r, i == active), x, y);
    return i;
  }
  return -1;
}

int cycle_tab(int active, int tab_count, bool backwards) {
  if (tab_count < 2) return active;
  // Adding tab_count - 1 keeps the remainder from going negative: from tab 0 of 3, backwards gives
  // 2.
  return backwards ? (active + tab_count - 1) % tab_count : (active + 1) % tab_count;
}

int active_after_close(int active, int closed, int remaining) {
  if (remaining <= 0) return -1;
  // Closing tab 1 while 3 is active gives 2; closing active tab 3 with three left is clamped to 2.
  int next = active < closed ? active : active > closed ? active - 1 : closed;
  return next < remaining ? next : remaining - 1;
}

const int ToolbarIds[ToolbarButtonCount] = {514, 515, 516, 513, 512, 511, 517, 518};

void layout_toolbar(const bool visible[ToolbarButtonCount], int x[ToolbarButtonCount]) {
  int at = 6;
  for (int i = 0; i < ToolbarButtonCount; ++i) {
    if (!visible[i]) {
      x[i] = -1;
      continue;
    }
    x[i] = at;
    // A wider gap sets the text buttons and the wake-up apart from the rest.
    at += ToolbarIds[i] == 516 || ToolbarIds[i] == 513 ? 34 : 28;
  }
}

int offer_variant(const int add_caption[3], const int block_caption[3], const int text[3], int bar_width,
                  int* add_width, int* block_width) {
  int chosen = 2;
  for (int i = 0; i < 3; ++i) {
    // Caption plus 40 rounded up to a multiple of 4: 50 gives 92. The block button adds 20
    // instead, giving 72.
    int add = (add_caption[i] + 43) / 4 * 4;
    int block = (block_caption[i] + 23) / 4 * 4;
    if (add + block + text[i] + 75 < bar_width) {
      chosen = i;
      break;
    }
  }
  *add_width = (add_caption[chosen] + 43) / 4 * 4;
  *block_width = (block_caption[chosen] + 23) / 4 * 4;
  return chosen;
}

EnterAction enter_key_action(bool enter_sends, bool ctrl, bool shift, bool* swallow) {
  EnterAction action = EnterDefault;
  if (enter_sends) {
    if (ctrl) action = EnterNewLine;
    else if (!shift) action = EnterSend;
  } else if (ctrl) {
    action = EnterSend;
  }
  // A new line is swallowed as well, so the caller has to insert the break itself.
  if (swallow) *swallow = action != EnterDefault;
  return action;
}

// Four corners repeat: n = 10, 9, 8, 7 give (-6,-3), (6,3), (-6,3), (6,-3). No step is zero.
void shake_offset(int n, int* dx, int* dy) {
  *dx = n % 2 == 1 ? 6 : -6;
  *dy = n % 4 == 2 || n % 4 == 3 ? -3 : 3;
}
