/*
 * The program's main window runs here from one window procedure over one shared state: painting,
 * mouse handling, menus, the search box, timers and tray clicks. Creation and resizing compute the
 * layout first, because painting, hit-testing, tooltips and child placement all read their
 * rectangles from it. A mouse message becomes a region index, the region becomes an action or a
 * menu, and a chosen menu item ends in run_command. Features outside the window are reached
 * through function pointers in main_actions, which are tested for null before use. Handlers change
 * state and invalidate, and the drawing waits for WM_PAINT. The class must be registered before
 * the window is created, and the window stays hidden until it is shown.
 */
#include "mainwindow/main_window.h"

#include <commctrl.h>

#include <cstdio>

#include "app/link_actions.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/startup_rules.h"
#include "app/title_seam.h"
#include "app/tray_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/clipboard.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "mainwindow/auto_away.h"
#include "mainwindow/main_commands.h"
#include "mainwindow/main_layout.h"
#include "mainwindow/menu_model.h"
#include "mainwindow/system_messages.h"
#include "net/transport.h"
#include "notify/toast.h"
#include "platform/platform.h"
#include "protocol/session.h"
#include "signin/signin_window_seam.h"
#include "ui/controls.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

namespace {

const char* const PRODUCT_NAME = "Zorvi";
const int LIST_ID = 100;
const int SEARCH_ID = 101;
const int SEARCH_TEXT_SIZE = 64;  // 63 bytes and the terminator
// TIMER_SECOND fires every 1000 ms and drives the session, conversation and auto-away ticks.
// TIMER_BLINK fires every 500 ms and also polls the session for changes to repaint.
enum { TIMER_SECOND = 1, TIMER_BLINK = 2 };

// The state of the single main window. It is used without locks, so it belongs to the thread that
// runs the window procedure.
struct MainWindowState {
  int blink_phase;
  // Text painted in the list area while no list child exists; longer text is cut to fit.
  char notice[320];
  MainLayout layout;
  // Index of the region under the pointer, or -1. It is set by mouse moves and cleared when the
  // pointer leaves the window.
  int hover_region;
  // Region where the left button went down, or -1. It keeps its value while the pointer is dragged
  // elsewhere, so a pressed look also needs the hover test.
  int pressed_region;
  // True while a leave notification is requested. Windows drops the request once WM_MOUSELEAVE has
  // been sent, so that handler clears the flag and the next move asks again.
  bool tracking_leave;
  // Mirror of settings.hide_offline for the two tabs; toggle_hide_offline changes both together.
  bool online_only;
  // Set when the window is minimised, so that the next SIZE_RESTORED brings the side panel back
  // once.
  bool restore_panel_pending;
  // Null until the list's window class is registered. The search box and the painting both have to
  // work without it.
  HWND list;
  HWND search;
  HWND tooltip;
  // The edit control's own procedure, to which search_proc forwards the messages it does not
  // consume.
  WNDPROC search_proc;
  // A 36 by 36 copy owned here: the first paint that finds it null makes it, and
  // rebuild_own_avatar releases it.
  Picture* own_avatar_small;
  uint32_t shown_signature;  // of the session values the last repaint showed
};
// Both region fields start at -1 because 0 is a real region, the minimise button.
MainWindowState main_state = {0, "", {}, -1, -1};

// WM_CREATE fills this handle, so code that can run earlier must test it for null.
HWND main_window() { return shell.main_window; }

// ---- Small painting helpers ---------------------------------------------------------------------

RECT to_rect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The stock null brush leaves the interior untouched. The old objects go back into the DC before
// the pen is deleted, since GDI does not delete an object that is still selected.
void outline_round(HDC dc, const RECT& r, int corner, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

void thick_line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 2, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The rectangle is passed by value, so drawing cannot move the caller's copy. The text colour
// stays changed afterwards, and the DC must already be in transparent background mode: paint sets
// that once, and search_proc sets it on its own DC.
void text_in(HDC dc, HFONT font, COLORREF color, const char* text, RECT r, UINT flags) {
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, color);
  draw_text_ellipsis(dc, text, &r, flags | DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old);
}

bool hovered(int region) { return main_state.hover_region == region; }
bool pressed(int region) { return main_state.pressed_region == region; }

// Regions 3-7: pressed and hovered, hovered, or nothing.
void region_background(HDC dc, int region) {
  RECT r = to_rect(main_state.layout.regions[region]);
  // The pressed look needs the pointer over the held region, which matches on_left_up: dragging
  // off removes the highlight, and releasing there does nothing.
  if (hovered(region) && pressed(region)) {
    fill_round_rect(dc, &r, 6, RGB(196, 216, 242), RGB(96, 140, 204));
  } else if (hovered(region)) {
    fill_round_rect(dc, &r, 6, RGB(236, 244, 255), RGB(120, 164, 224));
    // The lighter upper half is inset by two pixels so that this square-cornered fill does not
    // cover the rounded border.
    RECT upper = {r.left + 2, r.top + 2, r.right - 2, r.top + (r.bottom - r.top) / 2};
    fill_vertical_gradient(dc, &upper, RGB(255, 255, 255), RGB(236, 244, 255));
  }
}

// Without a side panel hook the panel counts as hidden.
bool side_panel_shown() { return main_actions.side_panel_shown && main_actions.side_panel_shown(); }

int services_unread_total() {
  if (!main_actions.service_unread) return 0;
  int total = 0;
  for (int i = 0; i < SERVICE_COUNT; i++) total += main_actions.service_unread(i);
  return total;
}

bool update_available() { return main_actions.update_available && main_actions.update_available(); }

// Waiting to retry counts as connecting, so the button keeps its "Connecting..." text and blinking
// icon between attempts.
bool connecting() { return session.state == Connecting || session.state == Handshake || session.state == RetryWait; }

// ---- Painting -----------------------------------------------------------------------------------

void paint_caption_button(HDC dc, int region) {
  RECT r = to_rect(main_state.layout.regions[region]);
  bool close = region == REGION_CLOSE;
  COLORREF top = RGB(250, 250, 252), bottom = RGB(214, 220, 230);
  if (hovered(region)) {
    top = close ? RGB(255, 150, 130) : RGB(232, 242, 255);
    bottom = close ? RGB(220, 60, 40) : RGB(170, 200, 240);
    if (pressed(region)) {
      // Exchanging the two gradient colours turns the raised look into a sunken one.
      COLORREF swap = top;
      top = bottom;
      bottom = swap;
    }
  }
  // The gradient fills a plain rectangle, so a rounded clip region cuts its corners. RestoreDC
  // removes the clip again, otherwise later drawing would be confined to this button. The region
  // is one pixel larger because its right and bottom edges are exclusive.
  int saved = SaveDC(dc);
  HRGN clip = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, 5, 5);
  SelectClipRgn(dc, clip);
  fill_vertical_gradient(dc, &r, top, bottom);
  RestoreDC(dc, saved);
  DeleteObject(clip);
  outline_round(dc, r, 5, RGB(110, 124, 150));
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // The cross turns white only on the red hovered close button, where the dark glyph would stand
  // out less.
  COLORREF glyph = close && hovered(region) ? RGB(255, 255, 255) : RGB(40, 52, 76);
  if (close) {
    thick_line(dc, cx - 3, cy - 3, cx + 4, cy + 4, glyph);
    thick_line(dc, cx + 3, cy - 3, cx - 4, cy + 4, glyph);
  } else {
    thick_line(dc, cx - 4, cy + 3, cx + 4, cy + 3, glyph);
  }
}

void paint_title(HDC dc) {
  const UiRect* regions = main_state.layout.regions;
  draw_strip_icon(theme.menu_icons, 50, dc, 9, 9);
  RECT area = {29, 4, regions[REGION_MINIMIZE].left - 4, 29};
  // The name is drawn three times: the whole of it in white one pixel lower as a shadow, then its
  // two coloured parts on top.
  RECT shadow = area;
  OffsetRect(&shadow, 0, 1);
  text_in(dc, theme.font_title, RGB(255, 255, 255), PRODUCT_NAME, shadow, DT_LEFT);
  int split = product_name_split(PRODUCT_NAME);
  char first[16];
  // The size passed includes the terminator, so split + 1 keeps exactly split bytes: a split of 3
  // passes 4. The buffer size caps it for a longer name.
  text_copy(first, PRODUCT_NAME, split + 1 < (int)sizeof first ? split + 1 : (int)sizeof first);
  text_in(dc, theme.font_title, RGB(40, 64, 104), first, area, DT_LEFT);
  RECT rest = area;
  // The second part starts where the first one ends as measured in the same font, so the two must
  // use font_title alike.
  rest.left += text_width(dc, theme.font_title, first);
  text_in(dc, theme.font_title, RGB(52, 150, 40), PRODUCT_NAME + split, rest, DT_LEFT);
}

void paint_toolbar(HDC dc) {
  const UiRect* regions = main_state.layout.regions;
  // Side-panel toggle.
  region_background(dc, REGION_PANEL_TOGGLE);
  RECT toggle = to_rect(regions[REGION_PANEL_TOGGLE]);
  // region_background draws nothing for a region that is not hovered, so the toggle gets its
  // resting face here.
  if (!hovered(REGION_PANEL_TOGGLE)) fill_round_rect(dc, &toggle, 5, RGB(244, 247, 252), RGB(160, 176, 200));
  int cx = (toggle.left + toggle.right) / 2, cy = (toggle.top + toggle.bottom) / 2;
  bool shown = side_panel_shown();
  COLORREF arrow = main_command_wired(CMD_SIDE_PANEL) ? RGB(40, 70, 130) : RGB(150, 160, 178);
  if (shown) {
    draw_arrow(dc, cx - 1, cy - 1, ARROW_RIGHT, arrow);
  } else {
    draw_arrow(dc, cx - 2, cy - 1, ARROW_LEFT, arrow);
  }
  // The dot reports unread service items only while the panel is hidden. services_unread_total
  // gives 0 when no counter hook is set.
  if (!shown && services_unread_total() > 0) {
    RECT dot = {toggle.left + 3, toggle.top + 4, toggle.left + 11, toggle.top + 12};
    fill_round_rect(dc, &dot, 8, RGB(226, 46, 30), RGB(150, 20, 10));
  }
  // These arrays run parallel to regions 4 to 7: k = 0 is REGION_ADD_CONTACT and k = 2 is
  // REGION_MAIL, whose command is the first service. Reordering the enum or either array alone
  // would put a wrong icon or wired state on a button.
  static const int icons[4] = {0, 26, 21, 27};
  static const int commands[4] = {CMD_ADD_CONTACT, CMD_FIND_PEOPLE, CMD_SERVICE_FIRST, CMD_SETTINGS};
  for (int k = 0; k < 4; k++) {
    int region = REGION_ADD_CONTACT + k;
    region_background(dc, region);
    RECT r = to_rect(regions[region]);
    int shift = hovered(region) && pressed(region) ? 1 : 0;
    // Subtracting 16 centres a 32-pixel icon. A button from 10 to 56 gives x = 33 - 16 = 17, which
    // leaves 7 pixels on both sides. The shift moves the icon one pixel down and right while it is
    // pressed.
    int x = (r.left + r.right) / 2 - 16 + shift, y = (r.top + r.bottom) / 2 - 16 + shift;
    // A button whose window comes later is shown faded and does nothing.
    draw_strip_icon(theme.menu_icons_large, icons[k], dc, x, y, !main_command_wired(commands[k]));
  }
  int mail = main_actions.unread_mail ? main_actions.unread_mail() : 0;
  if (mail >= 1) {
    char badge[8];
    mail_badge_text(mail, badge, sizeof badge);
    // The small bold font must be selected before measuring, because the badge box is sized from
    // the text extent and the same font then draws the text.
    HGDIOBJ old = SelectObject(dc, theme.font_small_bold);
    SIZE size = {};
    wide_text_extent(dc, badge, -1, &size);
    UiRect box = mail_badge_box(&regions[REGION_MAIL], size.cx);
    RECT b = to_rect(box);
    fill_round_rect(dc, &b, 13, RGB(222, 40, 26), RGB(255, 255, 255));
    SetTextColor(dc, RGB(255, 255, 255));
    wide_draw_text(dc, badge, -1, &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
}

void paint_status_button(HDC dc) {
  RECT r = to_rect(main_state.layout.regions[REGION_STATUS]);
  int flags = hovered(REGION_STATUS) ? BUTTON_HOT : pressed(REGION_STATUS) ? BUTTON_PRESSED : 0;
  draw_push_button(dc, &r, "", -1, flags);
  // Anything but an online session uses icon 7, whatever own_status still holds.
  int icon = is_online() ? session.own_status : 7;
  // The icon blinks by the clock, not by a counter: at tick 1000 the 400 ms slot is 2, so icon 7
  // stays; at tick 2000 it is slot 5, odd, so icon 0 is drawn. The change is seen only because
  // on_second_timer repaints the button while connecting.
  if (connecting() && (GetTickCount() / 400) % 2) icon = 0;
  int cy = (r.top + r.bottom) / 2;
  draw_strip_icon(theme.status_icons, icon, dc, r.left + 6, cy - 8);
  const char* text = is_online()               ? status_display_name(session.own_status)
                     : session.state == Offline ? tr("Offline", "Не в сети")
                                                : tr("Connecting...", "Подключение...");
  // The text stops 20 pixels before the right edge, where the divider and the down arrow are
  // drawn.
  text_in(dc, theme.font_bold, RGB(24, 40, 70), text, RECT{r.left + 28, r.top, r.right - 20, r.bottom}, DT_LEFT);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(190, 202, 220));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, r.right - 20, r.top + 4, nullptr);
  LineTo(dc, r.right - 20, r.bottom - 4);
  SelectObject(dc, old);
  DeleteObject(pen);
  draw_arrow(dc, r.right - 10, cy - 1, ARROW_DOWN, RGB(40, 60, 100));
}

void paint_identity(HDC dc) {
  const UiRect* regions = main_state.layout.regions;
  RECT avatar = to_rect(regions[REGION_AVATAR]);
  // Scaling happens once and is kept, not repeated for every paint. A null default avatar leaves
  // the copy null, and the next paint tries again.
  if (!main_state.own_avatar_small && theme.default_avatar) {
    main_state.own_avatar_small = scale_picture(theme.default_avatar, 36, 36);
  }
  draw_avatar(dc, avatar.left + 1, avatar.top + 1, main_state.own_avatar_small, 36, true);

  bool signed_in = session.own_uin != 0;
  // The line shows the nick, else the own number when signed in without a nick, else the product
  // name. An own_uin of zero means nobody is signed in.
  const char* nick = signed_in && session.own_nick[0] ? from_utf8(session.own_nick) : PRODUCT_NAME;
  if (signed_in && !session.own_nick[0]) {
    // Static because nick still points at it after this block has ended.
    static char number[16];
    int_to_text(session.own_uin, number, sizeof number);
    nick = number;
  }
  text_in(dc, theme.font_large_bold, RGB(18, 44, 96), nick, to_rect(regions[REGION_NICK]), DT_LEFT);

  RECT line = to_rect(regions[REGION_STATUS_MESSAGE]);
  // The edit-box look appears only when a click would open the dialog. The text gives up 18 pixels
  // on the right so that it does not run under the icon.
  if (hovered(REGION_STATUS_MESSAGE) && signed_in && main_actions.status_message_dialog) {
    RECT box = {line.left - 3, line.top, line.right, line.bottom};
    fill_round_rect(dc, &box, 5, RGB(255, 255, 255), RGB(150, 180, 220));
    line.right -= 18;
    draw_strip_icon(theme.menu_icons, 41, dc, line.right, line.top + 1);
  }
  if (session.status_text[0]) {
    text_in(dc, theme.font_normal, RGB(50, 66, 96), from_utf8(session.status_text), line, DT_LEFT);
  } else {
    text_in(dc, theme.font_italic, RGB(128, 140, 160), tr("what's new with you?", "что у вас нового?"), line,
            DT_LEFT);
  }
}

void paint_tabs_and_number(HDC dc) {
  const UiRect* regions = main_state.layout.regions;
  // The loop relies on the two tab regions having neighbouring indices.
  for (int region = REGION_ALL_TAB; region <= REGION_ONLINE_TAB; region++) {
    RECT r = to_rect(regions[region]);
    // The tab is drawn three pixels taller than its hot region. repaint_region invalidates four
    // extra pixels vertically, which covers this.
    r.bottom += 3;
    // Each side is a truth value: with online_only false the "all" tab gives false == false and is
    // the active one; with it true the other tab is.
    bool active = (region == REGION_ONLINE_TAB) == main_state.online_only;
    int icon_y;
    if (active) {
      fill_round_rect(dc, &r, 6, RGB(255, 255, 255), RGB(120, 140, 172));
      icon_y = r.top + 3;
    } else {
      r.top += 2;
      fill_round_rect(dc, &r, 6, hovered(region) ? RGB(240, 246, 255) : RGB(220, 228, 240), RGB(150, 166, 192));
      icon_y = r.top + 3;
    }
    int x = (r.left + r.right) / 2 - 8;
    if (region == REGION_ALL_TAB) {
      draw_strip_icon(theme.menu_icons, 14, dc, x, icon_y);
    } else {
      draw_strip_icon(theme.status_icons, 0, dc, x, icon_y);
    }
  }

  RECT pill = to_rect(regions[REGION_NUMBER]);
  // The coloured shape reaches six pixels below the hot region, while the number is centred in the
  // region itself, so the text sits above the middle of the shape.
  pill.bottom += 6;
  int saved = SaveDC(dc);
  HRGN clip = CreateRoundRectRgn(pill.left, pill.top, pill.right + 1, pill.bottom + 1, 7, 7);
  SelectClipRgn(dc, clip);
  fill_vertical_gradient(dc, &pill, RGB(98, 152, 228), RGB(46, 98, 190));
  RECT upper = {pill.left, pill.top, pill.right, pill.top + (pill.bottom - pill.top) / 2};
  fill_vertical_gradient(dc, &upper, RGB(140, 186, 244), RGB(104, 158, 232));
  RestoreDC(dc, saved);
  DeleteObject(clip);
  RECT area = to_rect(regions[REGION_NUMBER]);
  area.left += 6;
  area.right -= 8;
  if (session.own_uin) {
    char number[24];
    uin_with_dashes(session.own_uin, number, sizeof number);
    RECT shadow = area;
    OffsetRect(&shadow, 0, 1);
    text_in(dc, theme.font_large_bold, RGB(20, 50, 120), number, shadow, DT_RIGHT);
    text_in(dc, theme.font_large_bold, RGB(255, 255, 255), number, area, DT_RIGHT);
  }
  if (main_state.online_only) text_in(dc, theme.font_small, RGB(220, 234, 255), tr("online", "в сети"), area, DT_LEFT);
}

void paint_list_area(HDC dc) {
  RECT list = to_rect(main_state.layout.list);
  RECT frame = {list.left - 1, list.top - 1, list.right + 1, list.bottom + 1};
  HBRUSH brush = CreateSolidBrush(RGB(120, 140, 172));
  FrameRect(dc, &frame, brush);
  DeleteObject(brush);
  // An existing list child draws its own contents, so only the one-pixel frame around it is needed
  // here.
  if (main_state.list) return;
  // No list view in this build: the area stays white and shows the notice.
  fill_solid(dc, &list, RGB(255, 255, 255));
  if (main_state.notice[0]) {
    RECT text = {list.left + 8, list.top + 8, list.right - 8, list.bottom - 8};
    HGDIOBJ old = SelectObject(dc, theme.font_normal);
    SetTextColor(dc, RGB(150, 40, 30));
    wide_draw_text(dc, main_state.notice, -1, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
  }
}

void paint_system_bar(HDC dc) {
  RECT r = to_rect(main_state.layout.regions[REGION_SYSTEM_BAR]);
  int cy = (r.top + r.bottom) / 2;
  RECT text = {r.left + 24, r.top, r.right - 4, r.bottom};
  // The bar shows the first of these that exists: an available update, the newest system message,
  // the server's message, a grey placeholder. A click follows the same first choice, opening the
  // update window instead of the message menu.
  if (update_available()) {
    fill_round_rect(dc, &r, 6, hovered(REGION_SYSTEM_BAR) ? RGB(255, 250, 222) : RGB(255, 246, 204),
                    RGB(222, 184, 92));
    draw_strip_icon(theme.menu_icons, 11, dc, r.left + 4, cy - 8);
    char line[128];
    // Both translations must keep exactly one %s, because the result is used as the format. A
    // missing version hook gives an empty string, and a long version is cut at 127 bytes.
    snprintf(line, sizeof line, tr("Zorvi %s is out - update", "Вышла Zorvi %s - обновить"),
             main_actions.update_version ? main_actions.update_version() : "");
    text_in(dc, hovered(REGION_SYSTEM_BAR) ? theme.font_underline : theme.font_bold, RGB(30, 70, 170), line, text,
            DT_LEFT);
    return;
  }
  if (hovered(REGION_SYSTEM_BAR)) fill_round_rect(dc, &r, 6, RGB(250, 252, 255), RGB(150, 176, 216));
  const SystemMessage* newest = newest_system_message();
  int status_icon_code = is_online() ? 0 : 7;
  // Icon codes from 1000 up index the menu strip, so 1011 draws menu icon 11. For lower codes the
  // value is ignored and the icon shows just online or not.
  if (newest && newest->icon >= 1000) {
    draw_strip_icon(theme.menu_icons, newest->icon - 1000, dc, r.left + 4, cy - 8);
  } else {
    draw_strip_icon(theme.status_icons, status_icon_code, dc, r.left + 4, cy - 8);
  }
  if (newest) {
    text_in(dc, theme.font_normal, RGB(40, 56, 86), newest->text, text, DT_LEFT);
  } else if (session.motd[0]) {
    text_in(dc, theme.font_normal, RGB(40, 56, 86), from_utf8(session.motd), text, DT_LEFT);
  } else {
    text_in(dc, theme.font_normal, RGB(110, 122, 142), tr("System messages", "Системные сообщения"), text, DT_LEFT);
  }
}

void paint_bottom_row(HDC dc) {
  const MainLayout& l = main_state.layout;
  RECT menu = to_rect(l.regions[REGION_MENU]);
  draw_hline(dc, 6, l.width - 6, menu.top - 4, RGB(196, 206, 222));
  draw_push_button(dc, &menu, "", -1, hovered(REGION_MENU) ? BUTTON_HOT : 0);
  int cy = (menu.top + menu.bottom) / 2;
  draw_strip_icon(theme.menu_icons, 50, dc, menu.left + 5, cy - 8);
  // No ellipsis: the Russian word only just fits beside the arrow.
  RECT caption = {menu.left + 24, menu.top, menu.right - 4, menu.bottom};
  HGDIOBJ old_font = SelectObject(dc, theme.font_bold);
  SetTextColor(dc, RGB(30, 50, 90));
  wide_draw_text(dc, tr("Menu", "Меню"), -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old_font);
  draw_arrow(dc, menu.right - 8, cy - 2, ARROW_UP, RGB(60, 80, 120));

  RECT search = to_rect(l.search);
  // The edit child is created without a border, so its frame is painted by the parent, two pixels
  // outside it.
  RECT frame = {search.left - 2, search.top - 2, search.right + 2, search.bottom + 2};
  fill_round_rect(dc, &frame, 5, RGB(255, 255, 255), RGB(127, 152, 190));

  RECT people = to_rect(l.regions[REGION_SEARCH_PEOPLE]);
  // Without the people search in this build the button shows disabled.
  bool wired = main_command_wired(CMD_FIND_PEOPLE);
  draw_push_button(dc, &people, "", -1, !wired ? BUTTON_DISABLED : hovered(REGION_SEARCH_PEOPLE) ? BUTTON_HOT : 0);
  int pcx = (people.left + people.right) / 2, pcy = (people.top + people.bottom) / 2;
  COLORREF arrows = wired ? RGB(40, 70, 130) : RGB(150, 160, 178);
  // Two arrows five pixels apart form a double arrow.
  draw_arrow(dc, pcx - 4, pcy, ARROW_RIGHT, arrows);
  draw_arrow(dc, pcx + 1, pcy, ARROW_RIGHT, arrows);
}

void paint(HWND window) {
  OffscreenPaint state;
  HDC dc = begin_offscreen_paint(window, &state);
  if (!dc) return;
  const MainLayout& l = main_state.layout;
  int w = state.client.right, h = state.client.bottom;
  // Set once for the whole paint: the text helpers do not set it, and without it each text would
  // fill a box behind itself.
  SetBkMode(dc, TRANSPARENT);
  // Painting goes from back to front, so the background and header come before the parts drawn on
  // them.
  fill_vertical_gradient(dc, &state.client, RGB(246, 248, 252), RGB(222, 229, 239));
  RECT header = {0, 0, w, 30};
  fill_vertical_gradient(dc, &header, RGB(255, 255, 255), RGB(214, 223, 236));
  draw_hline(dc, 4, w - 4, 29, RGB(178, 190, 208));
  outline_round(dc, RECT{0, 0, w, h}, 9, RGB(92, 108, 134));
  outline_round(dc, RECT{1, 1, w - 1, h - 1}, 8, RGB(255, 255, 255));

  paint_title(dc);
  paint_caption_button(dc, REGION_MINIMIZE);
  paint_caption_button(dc, REGION_CLOSE);
  paint_toolbar(dc);
  draw_hline(dc, 6, w - 6, 75, RGB(196, 206, 222));
  paint_status_button(dc);
  paint_identity(dc);
  draw_hline(dc, 6, w - 6, 149, RGB(206, 214, 228));
  paint_tabs_and_number(dc);
  paint_list_area(dc);
  paint_system_bar(dc);
  paint_bottom_row(dc);
  (void)l;
  end_offscreen_paint(window, &state);
}

void repaint_region(int region) {
  // A negative region is accepted and ignored, which lets callers pass an old hover or pressed
  // index without testing it.
  if (region < 0 || !main_window()) return;
  RECT r = to_rect(main_state.layout.regions[region]);
  // Some regions draw past their hot rectangle, the tabs by three pixels at the bottom for
  // instance, so the invalid area is larger than the region.
  InflateRect(&r, 2, 4);
  InvalidateRect(main_window(), &r, FALSE);
}

void repaint_all() {
  if (main_window()) InvalidateRect(main_window(), nullptr, FALSE);
}

// The session changes its values without telling the windows (a MYSTATUS,
// the nick after sign-in): the window compares what it last showed.
uint32_t session_signature() {
  // An FNV-1a hash, compared only for equality. A session value that is painted but not mixed in
  // here would change without this check causing a repaint.
  uint32_t h = 2166136261u;
  auto mix = [&h](const void* data, int n) {
    const unsigned char* p = (const unsigned char*)data;
    for (int i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  };
  int values[3] = {(int)session.state, session.own_status, session.own_uin};
  mix(values, sizeof values);
  mix(session.own_nick, text_length(session.own_nick));
  mix(session.status_text, text_length(session.status_text));
  mix(session.motd, text_length(session.motd));
  return h;
}

// Called from the blink timer and after a status command, so a change made silently by the session
// shows within about half a second.
void repaint_when_changed() {
  uint32_t signature = session_signature();
  if (signature == main_state.shown_signature) return;
  main_state.shown_signature = signature;
  repaint_all();
}

// ---- Menus ----------------------------------------------------------------------------------

MenuFacts current_facts(bool from_tray) {
  // A snapshot taken before the menu opens. The menu is built from it, and run_command later acts
  // on it. A missing hook reads as no, or as a count of zero.
  MenuFacts f = {};
  f.online = is_online();
  f.signed_in = session.own_uin != 0;
  f.own_status = session.own_status;
  f.from_tray = from_tray;
  HWND window = main_window();
  // A minimised window still counts as visible to IsWindowVisible, so IsIconic has to be asked
  // too.
  f.main_visible = window && IsWindowVisible(window) && !IsIconic(window);
  f.side_panel_shown = side_panel_shown();
  f.hide_offline = settings.hide_offline != 0;
  f.sounds_on = settings.sound_enabled != 0;
  f.update_available = update_available();
  f.auth_requests = main_actions.auth_request_count ? main_actions.auth_request_count() : 0;
  for (int i = 0; i < SERVICE_COUNT; i++) f.service_unread[i] = main_actions.service_unread ? main_actions.service_unread(i) : 0;
  f.wired = main_command_wired;
  return f;
}

// The owner-drawn popup menu of a tree: node flags become menu flags.
HMENU popup_of(const MenuTree* tree) {
  // stack[d] is the menu now receiving items of depth d. A submenu node at depth 0 fills stack[1],
  // the depth 1 nodes after it go there, and a later depth 0 node returns to stack[0]. A submenu
  // node must therefore come before its children, since nothing else fills the deeper slots.
  HMENU stack[4];
  stack[0] = create_popup_menu();
  if (!stack[0]) return nullptr;
  for (int i = 0; i < tree->count; i++) {
    const MenuNode& n = tree->nodes[i];
    int depth = n.depth < 3 ? n.depth : 3;
    HMENU menu = stack[depth];
    // A submenu that could not be created leaves null here, and its items are skipped while the
    // rest of the menu is still built.
    if (!menu) continue;
    unsigned flags = 0;
    if (n.flags & NODE_GRAYED) flags |= MF_GRAYED;
    if (n.flags & NODE_CHECKED) flags |= MF_CHECKED;
    if (n.flags & NODE_DEFAULT) flags |= MENU_FLAG_DEFAULT;
    if (n.separator) {
      append_menu_separator(menu);
    } else if (n.submenu) {
      // Depth 3 is the last slot, so a submenu node there is dropped.
      if (depth + 1 < 4) stack[depth + 1] = append_submenu(menu, n.icon, n.text, flags);
    } else {
      append_menu_item(menu, n.id, n.icon, n.text, flags);
    }
  }
  return stack[0];
}

// The path must start with a slash, because none is put between it and the host.
void open_web_site(const char* path) {
  char address[200];
  snprintf(address, sizeof address, "http://%s%s", product_site_host(), path);
  open_link(address);
}

// Shows a toast. The text in the list area is separate and comes from set_main_window_notice.
void notice(const char* text) { show_toast(PRODUCT_NAME, text, ToastIconInfo, ToastInfo, 0); }

void change_user() {
  change_user_model();
  if (main_actions.hide_side_panel) main_actions.hide_side_panel();
  show_main_window(false);
  show_sign_in(nullptr);
}

// Takes the wanted value, not a flip, so clicking the tab that is already active leaves the
// setting as it is. The rows must be rebuilt because the setting decides which contacts are
// listed.
void toggle_hide_offline(bool hide) {
  settings.hide_offline = hide ? 1 : 0;
  main_state.online_only = hide;
  save_settings();
  rebuild_rows();
  repaint_all();
}

void status_message_for_current() {
  if (!main_actions.status_message_dialog) return;
  // Offline, own_status is not in effect, so the message is edited for the status wanted at the
  // next sign-in.
  main_actions.status_message_dialog(is_online() ? session.own_status : session.wanted_status);
}

// Runs a menu command as the menu showed it (`shown`), not as the state is now.
void run_command(int id, const MenuFacts* shown) {
  const MainActions& a = main_actions;
  // The id carries the status as an offset, 0 to 7. These ranges are tested before the switch, so
  // no other command may have an id inside them.
  if (id >= CMD_STATUS_FIRST && id <= CMD_STATUS_FIRST + 7) {
    int s = id - CMD_STATUS_FIRST;
    // Statuses 2 to 5 go through the message dialog when there is one: offset 3 opens it with 3,
    // while offset 1 is set at once. Without the dialog these are set directly as well.
    if (s >= 2 && s <= 5 && a.status_message_dialog) {
      a.status_message_dialog(s);
    } else {
      set_own_status(s);
    }
    repaint_when_changed();
    return;
  }
  if (id >= CMD_SERVICE_FIRST && id < CMD_SERVICE_FIRST + SERVICE_COUNT) {
    if (!a.side_panel) return;
    // The main window is shown first, so the panel opens beside a window that is already in place.
    show_main_window(true);
    a.side_panel(id - CMD_SERVICE_FIRST);
    return;
  }
  switch (id) {
    case CMD_STATUS_MESSAGE:
    case CMD_STATUS_MESSAGE_MAIN: status_message_for_current(); break;
    case CMD_ADD_CONTACT: if (a.people_dialog) a.people_dialog(0, nullptr); break;
    case CMD_FIND_PEOPLE: if (a.people_dialog) a.people_dialog(1, nullptr); break;
    case CMD_RANDOM_PARTNER: if (a.people_dialog) a.people_dialog(2, nullptr); break;
    case CMD_CREATE_GROUP: {
      // The buffer is one byte larger than the limit passed, which leaves room for the terminator.
      // A cancelled prompt creates nothing.
      char name[33] = "";
      if (a.prompt_text && a.prompt_text(tr("New group", "Новая группа"), tr("Group name:", "Название группы:"), name, 32))
        create_group(name);
      break;
    }
    case CMD_MY_PROFILE: if (a.own_profile) a.own_profile(); break;
    case CMD_CHANGE_AVATAR: if (a.change_avatar) a.change_avatar(); break;
    case CMD_SETTINGS: if (a.settings_dialog) a.settings_dialog(0); break;
    case CMD_IGNORED: if (a.lists_dialog) a.lists_dialog(); break;
    case CMD_CONNECTION:
      // The session restarts only when the dialog reports a change and something is running; while
      // offline, the new settings simply wait for the next start.
      if (a.connection_settings && a.connection_settings() && session.state != Offline) {
        sign_out();
        start_session();
      }
      break;
    case CMD_WEBSITE: open_web_site("/"); break;
    case CMD_HELP: open_web_site("/help"); break;
    case CMD_ABOUT: if (a.about) a.about(); break;
    case CMD_UPDATE:
      if (shown->update_available && a.update_window) {
        a.update_window();
      } else if (a.check_updates) {
        a.check_updates();
      }
      break;
    case CMD_CHANGE_USER: if (shown->signed_in) change_user(); break;
    case CMD_EXIT: quit_program(); break;
    // The toggles invert the value the menu displayed. If sounds were on when it opened, choosing
    // the item turns them off, even if something else changed the setting meanwhile.
    case CMD_HIDE_OFFLINE: toggle_hide_offline(!shown->hide_offline); break;
    case CMD_OPEN_HIDE: show_main_window(!shown->main_visible); break;
    case CMD_SIDE_PANEL:
      if (shown->side_panel_shown) {
        if (a.hide_side_panel) a.hide_side_panel();
      } else if (a.side_panel) {
        a.side_panel(-1);
      }
      break;
    case CMD_HISTORY: if (a.history_dialog) a.history_dialog(); break;
    case CMD_SOUNDS:
      settings.sound_enabled = shown->sounds_on ? 0 : 1;
      save_settings();
      break;
    case CMD_AUTH_REQUESTS: if (a.auth_window) a.auth_window(0); break;
    case CMD_READ_ALL: if (a.read_all_notifications) a.read_all_notifications(); break;
    case CMD_NOTIFY_SETTINGS: if (a.settings_dialog) a.settings_dialog(1); break;
  }
}

void track_tree(MenuTree* tree, int x, int y, bool upward) {
  HMENU menu = popup_of(tree);
  if (!menu) return;
  // Messages keep being handled while the menu is open, so the session may change during this
  // call. Zero means the menu was dismissed. With bottom alignment, y is the menu's lower edge.
  int chosen = track_popup_menu(menu, main_window(), x, y, upward ? TPM_BOTTOMALIGN : 0);
  if (chosen) run_command(chosen, &tree->facts);
}

MenuTree menu_tree;  // one menu is open at a time

// Menus are placed in screen coordinates, so the client corner is converted at the moment of the
// click.
POINT region_corner(int region, bool bottom) {
  const UiRect& r = main_state.layout.regions[region];
  POINT at = {r.left, bottom ? r.bottom : r.top};
  ClientToScreen(main_window(), &at);
  return at;
}

// The system-message list as a menu. Each entry's action is copied when the
// menu is built: a notification arriving while it is open shifts the list.
void show_system_message_menu() {
  if (update_available()) {
    if (main_actions.update_window) main_actions.update_window();
    return;
  }
  static SystemMenu shown;
  build_system_menu(session.motd[0] ? from_utf8(session.motd) : "", &shown);
  HMENU menu = create_popup_menu();
  if (!menu) return;
  for (int i = 0; i < shown.count; i++) {
    const SystemMenuItem& item = shown.items[i];
    // Id 0 marks a separator. It can never be a choice, because tracking also returns 0 for a
    // dismissed menu.
    if (item.id == 0) {
      append_menu_separator(menu);
    } else {
      append_menu_item(menu, item.id, item.icon, item.text, item.disabled ? MF_GRAYED : 0);
    }
  }
  POINT at = region_corner(REGION_SYSTEM_BAR, false);
  int chosen = track_popup_menu(menu, main_window(), at.x, at.y, 0);
  int kind, arg;
  // Id 2 is the entry that clears the list; other choices are looked up in the built copy.
  if (chosen == 2) {
    clear_system_messages();
  } else if (system_menu_action(&shown, chosen, &kind, &arg)) {
    toast_action(kind, arg, "");
  }
}

void search_people() {
  char text[SEARCH_TEXT_SIZE] = "";
  // Without a search box the text stays empty, and the dialog opens with nothing filled in.
  if (main_state.search) wide_get_window_text(main_state.search, text, sizeof text);
  if (!is_online()) {
    notice(tr("Connect to the network first.", "Сначала подключитесь к сети."));
  } else if (main_actions.people_dialog) {
    main_actions.people_dialog(1, text);
  }
}

// Runs the action of a region once a press or a click is complete. Callers have already released
// the capture and cleared pressed_region, because several actions open a menu or dialog with its
// own message loop.
void region_command(HWND window, int region) {
  const MainActions& a = main_actions;
  bool signed_in = session.own_uin != 0;
  switch (region) {
    // Minimising hides the window; the tray icon or its menu shows it again.
    case REGION_MINIMIZE: show_main_window(false); break;
    case REGION_CLOSE:
      // Saving must come before hiding: save_window_place skips a hidden window, so the other
      // order would lose its latest position and size.
      save_settings();
      show_main_window(false);
      break;
    case REGION_TITLE: {
      POINT at = region_corner(REGION_TITLE, true);
      show_main_menu(at.x, at.y, false, false);
      break;
    }
    case REGION_MENU: {
      POINT at = region_corner(REGION_MENU, false);
      show_main_menu(at.x, at.y, false, true);
      break;
    }
    case REGION_PANEL_TOGGLE:
      if (side_panel_shown()) {
        if (a.hide_side_panel) a.hide_side_panel();
      } else if (a.side_panel) {
        a.side_panel(-1);
      }
      break;
    case REGION_ADD_CONTACT:
    case REGION_FIND_PEOPLE:
      if (!is_online()) {
        notice(tr("Connect to the network first.", "Сначала подключитесь к сети."));
      } else if (a.people_dialog) {
        a.people_dialog(region == REGION_ADD_CONTACT ? 0 : 1, nullptr);
      }
      break;
    case REGION_MAIL: if (a.side_panel) a.side_panel(0); break;
    case REGION_SETTINGS: if (a.settings_dialog) a.settings_dialog(0); break;
    case REGION_STATUS: {
      POINT at = region_corner(REGION_STATUS, true);
      show_status_menu(at.x, at.y);
      break;
    }
    case REGION_AVATAR:
    case REGION_NICK:
      if (signed_in && is_online() && a.own_profile) a.own_profile();
      break;
    case REGION_STATUS_MESSAGE:
      if (signed_in) status_message_for_current();
      break;
    case REGION_ALL_TAB:
    case REGION_ONLINE_TAB: toggle_hide_offline(region == REGION_ONLINE_TAB); break;
    case REGION_NUMBER:
      if (signed_in) {
        char digits[16];
        // The clipboard gets the plain digits, without the dashes that are painted. The
        // confirmation appears only when the copy succeeded.
        int_to_text(session.own_uin, digits, sizeof digits);
        if (copy_text_to_clipboard(window, digits))
          notice(tr("Your number has been copied to the clipboard.", "Ваш номер скопирован в буфер обмена."));
      }
      break;
    case REGION_SYSTEM_BAR: show_system_message_menu(); break;
    case REGION_SEARCH_PEOPLE: search_people(); break;
  }
}

// ---- Mouse ----------------------------------------------------------------------------------

void on_mouse_move(HWND window, int x, int y) {
  int region = main_region_at(&main_state.layout, x, y);
  if (!main_state.tracking_leave) {
    // Windows reports a leave only on request and once per request. The flag is set on success
    // only, so a failed request is repeated at the next move.
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
    if (TrackMouseEvent(&track)) main_state.tracking_leave = true;
  }
  if (region != main_state.hover_region) {
    repaint_region(main_state.hover_region);
    main_state.hover_region = region;
    repaint_region(region);
  }
}

void on_left_down(HWND window, int x, int y) {
  int region = main_region_at(&main_state.layout, x, y);
  main_state.pressed_region = region;
  if (region < 0) return;
  // Capture brings the button release here even when the pointer has left the window.
  SetCapture(window);
  repaint_region(region);
  if (region_acts_on_press(region)) {
    // These regions open a menu or window at once, so capture and pressed state are given up
    // first; a menu's own loop takes the mouse and the release would not arrive here.
    ReleaseCapture();
    main_state.pressed_region = -1;
    region_command(window, region);
    repaint_region(region);
  }
}

void on_left_up(HWND window, int x, int y) {
  // The region is read before ReleaseCapture, because that call sends WM_CAPTURECHANGED and its
  // handler resets pressed_region to -1. Read afterwards, no click would ever be recognised.
  int region = main_state.pressed_region;
  ReleaseCapture();
  main_state.pressed_region = -1;
  repaint_region(region);
  // Pressing one region and releasing over another runs neither.
  if (region >= 0 && main_region_at(&main_state.layout, x, y) == region) region_command(window, region);
}

// ---- Search box -----------------------------------------------------------------------------

void send_key(HWND target, WPARAM key) {
  SendMessageA(target, WM_KEYDOWN, key, 0);
  // The two top bits mark the key as previously down and now being released, as in a real
  // WM_KEYUP.
  SendMessageA(target, WM_KEYUP, key, 0xC0000000);
}

LRESULT CALLBACK search_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        // Setting the text makes a single-line edit report EN_CHANGE, so the contact filter is
        // cleared as well.
        wide_set_window_text(edit, "");
        if (main_state.list) SetFocus(main_state.list);
        return 0;
      }
      if (wparam == VK_RETURN) {
        // With no matching contacts, or no list, Enter searches the network for people. Otherwise
        // the focus moves to the list, which receives Down and then Return.
        if (contact_row_count() == 0 || !main_state.list) {
          search_people();
        } else {
          SetFocus(main_state.list);
          send_key(main_state.list, VK_DOWN);
          send_key(main_state.list, VK_RETURN);
        }
        return 0;
      }
      // Either arrow leaves the box for the list, and both are passed on as Down.
      if ((wparam == VK_UP || wparam == VK_DOWN) && main_state.list) {
        SetFocus(main_state.list);
        send_key(main_state.list, VK_DOWN);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wparam == VK_ESCAPE || wparam == VK_RETURN) return 0;  // no beep
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The hint depends on the focus, so the whole box is erased and redrawn when the focus comes
      // or goes.
      InvalidateRect(edit, nullptr, TRUE);
      break;
    case WM_PAINT: {
      // The edit control paints first and the hint goes on top. Its painting has already validated
      // the box, so the hint needs a DC from GetDC.
      LRESULT result = wide_call_window_proc(main_state.search_proc, edit, message, wparam, lparam);
      if (wide_get_window_text_length(edit) == 0 && GetFocus() != edit) {
        HDC dc = GetDC(edit);
        RECT r;
        GetClientRect(edit, &r);
        SetBkMode(dc, TRANSPARENT);
        // The hint starts at 20, just past the left margin of 19 set in on_create, which keeps
        // typed text and hint clear of the 16-pixel icon.
        RECT text = {20, r.top, r.right, r.bottom};
        text_in(dc, theme.font_italic, RGB(140, 150, 166), tr("Find a contact or a person", "Найти контакт или человека"),
                text, DT_LEFT);
        draw_strip_icon(theme.menu_icons, 26, dc, 1, (r.bottom - r.top) / 2 - 8);
        ReleaseDC(edit, dc);
      }
      return result;
    }
  }
  return wide_call_window_proc(main_state.search_proc, edit, message, wparam, lparam);
}

// Runs after each change of the text, typed or set by code. The buffer matches the limit given to
// the edit control.
void on_search_changed() {
  char text[SEARCH_TEXT_SIZE] = "";
  wide_get_window_text(main_state.search, text, sizeof text);
  set_filter(text);
}

// ---- Creation and layout -----------------------------------------------------------------------

void add_tools(HWND window) {
  HWND tip = main_state.tooltip;
  if (!tip) return;
  for (int i = 0; i < REGION_COUNT; i++) {
    const char* text = region_tooltip(i);
    if (!text) continue;
    char copy[128];
    // lpszText wants writable text, so the tooltip is copied first. A local buffer is enough,
    // because the control keeps its own copy.
    text_copy(copy, text, sizeof copy);
    TOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    // With this flag the tooltip control watches the window's mouse messages itself, and no code
    // here has to relay them.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = i + 1;
    tool.rect = to_rect(main_state.layout.regions[i]);
    tool.hinst = shell.instance;
    tool.lpszText = copy;
    wide_send_message(tip, TTM_ADDTOOLA, 0, (LPARAM)&tool);
  }
}

// The control stores fixed rectangles, so they must be sent again after each layout. A tool is
// found by window and uId, so the i + 1 numbering and the skipping of regions without text must
// match add_tools.
void update_tools(HWND window) {
  if (!main_state.tooltip) return;
  for (int i = 0; i < REGION_COUNT; i++) {
    if (!region_tooltip(i)) continue;
    TOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    tool.uId = i + 1;
    tool.rect = to_rect(main_state.layout.regions[i]);
    wide_send_message(main_state.tooltip, TTM_NEWTOOLRECTA, 0, (LPARAM)&tool);
  }
}

// The contact list view (class ZrvList) may be registered after this window
// exists; it is created on the first chance after that.
void ensure_contact_list(HWND window) {
  WNDCLASSA list_class;
  // May be called at any time after creation: an existing list or a missing class makes it return.
  // A failed creation leaves list null, so the next call tries again.
  if (main_state.list || !GetClassInfoA(shell.instance, "ZrvList", &list_class)) return;
  const MainLayout& l = main_state.layout;
  main_state.list = wide_create_window(0, "ZrvList", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, l.list.left,
                                       l.list.top, l.list.right - l.list.left, l.list.bottom - l.list.top, window,
                                       (HMENU)(INT_PTR)LIST_ID, shell.instance, nullptr);
}

void on_create(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  // The layout comes first because the children are placed and the tooltip rectangles taken from
  // it.
  compute_main_layout(client.right, client.bottom, &main_state.layout);
  main_state.online_only = settings.hide_offline != 0;
  main_state.hover_region = -1;
  main_state.pressed_region = -1;
  const MainLayout& l = main_state.layout;
  ensure_contact_list(window);
  main_state.search = wide_create_window(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                         l.search.left, l.search.top, l.search.right - l.search.left,
                                         l.search.bottom - l.search.top, window, (HMENU)(INT_PTR)SEARCH_ID,
                                         shell.instance, nullptr);
  if (main_state.search) {
    SendMessageA(main_state.search, WM_SETFONT, (WPARAM)theme.font_normal, FALSE);
    SendMessageA(main_state.search, EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(19, 0));
    SendMessageA(main_state.search, EM_LIMITTEXT, SEARCH_TEXT_SIZE - 1, 0);
    // The old procedure is stored before the new one is installed, because search_proc forwards to
    // it from the first message on.
    main_state.search_proc = (WNDPROC)wide_get_window_long(main_state.search, GWL_WNDPROC);
    wide_set_window_long(main_state.search, GWL_WNDPROC, (LONG)search_proc);
  }
  main_state.tooltip = wide_create_window(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                          shell.instance, nullptr);
  add_tools(window);
  system_messages.changed = [] { repaint_region(REGION_SYSTEM_BAR); };
  install_auto_away();
  SetTimer(window, TIMER_SECOND, 1000, nullptr);
  SetTimer(window, TIMER_BLINK, 500, nullptr);
}

void on_size(HWND window, WPARAM kind, int w, int h) {
  // A minimised window has no useful client size, so the layout is left as it was.
  if (kind == SIZE_MINIMIZED) {
    main_state.restore_panel_pending = true;
    if (main_actions.hide_side_panel) main_actions.hide_side_panel();
    return;
  }
  compute_main_layout(w, h, &main_state.layout);
  ensure_contact_list(window);
  const MainLayout& l = main_state.layout;
  if (main_state.list)
    MoveWindow(main_state.list, l.list.left, l.list.top, l.list.right - l.list.left, l.list.bottom - l.list.top, TRUE);
  if (main_state.search)
    MoveWindow(main_state.search, l.search.left, l.search.top, l.search.right - l.search.left,
               l.search.bottom - l.search.top, TRUE);
  RECT outer;
  GetWindowRect(window, &outer);
  // The region gives the borderless window its round corners and must be rebuilt for each size.
  // Windows owns it after this call, so it must not be deleted here.
  SetWindowRgn(window, CreateRoundRectRgn(0, 0, outer.right - outer.left + 1, outer.bottom - outer.top + 1, 9, 9), TRUE);
  update_tools(window);
  if (main_actions.side_panel_follow) main_actions.side_panel_follow(false);
  repaint_all();
  if (main_state.restore_panel_pending && kind == SIZE_RESTORED) {
    main_state.restore_panel_pending = false;
    // Posted, not called, so that the panel returns after the restore has finished. The handler
    // for 4 checks again that the window is visible.
    PostMessageA(window, MSG_COMMAND, 4, 0);
  }
}

LRESULT frame_hit(HWND window, LPARAM lparam) {
  // The cast to short keeps the sign: on a monitor left of the primary one x is negative, and
  // 0xFFF6 must read as -10, not 65526.
  POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
  ScreenToClient(window, &at);
  // Answering with the system's own hit codes makes Windows move and resize the window as if it
  // had a real frame. Points answered as caption or border then arrive as non-client messages, not
  // as WM_LBUTTONDOWN.
  switch (main_frame_hit(&main_state.layout, at.x, at.y)) {
    case FRAME_CAPTION: return HTCAPTION;
    case FRAME_LEFT: return HTLEFT;
    case FRAME_RIGHT: return HTRIGHT;
    case FRAME_TOP: return HTTOP;
    case FRAME_BOTTOM: return HTBOTTOM;
    case FRAME_TOP_LEFT: return HTTOPLEFT;
    case FRAME_TOP_RIGHT: return HTTOPRIGHT;
    case FRAME_BOTTOM_LEFT: return HTBOTTOMLEFT;
    case FRAME_BOTTOM_RIGHT: return HTBOTTOMRIGHT;
  }
  return HTCLIENT;
}

// ---- Tray, hand-over, timers --------------------------------------------------------------------

void on_tray(HWND window, UINT mouse) {
  if (mouse == WM_RBUTTONUP) {
    POINT at;
    // The menu opens at the pointer, whose position is asked for here because the caller passes
    // only the mouse message.
    GetCursorPos(&at);
    show_main_menu(at.x, at.y, true, false);
  } else if (mouse == WM_LBUTTONUP || mouse == WM_LBUTTONDBLCLK) {
    // Unread messages come first, then an existing sign-in window, and only then does a click
    // toggle the main window.
    if (conversations.total_unread > 0) {
      open_first_unread();
    } else if (session.own_uin == 0 && sign_in_window_exists()) {
      show_sign_in(nullptr);
    } else if (mouse == WM_LBUTTONUP) {
      // A window that is visible but behind others is brought forward; only one already in front
      // is hidden. The double-click message does not toggle.
      bool in_front = IsWindowVisible(window) && !IsIconic(window) && GetForegroundWindow() == window;
      show_main_window(!in_front);
    }
  }
}

// Another start's command line (take_handover checks it).
void on_handover(const COPYDATASTRUCT* data) {
  char text[HANDOVER_TEXT_SIZE];
  if (!data || !take_handover((uint32_t)data->dwData, data->lpData, data->cbData, text, sizeof text)) return;
  // A link is handled as such; any other accepted text only means that the program was started
  // again, so the window fitting the sign-in state is shown.
  if (text_compare_n(text, "zorvi:", 6) == 0) {
    handle_zorvi_link(text);
  } else if (session.own_uin != 0) {
    show_main_window(true);
  } else {
    show_sign_in(nullptr);
  }
}

void on_second_timer(HWND window) {
  session_tick();
  conversations_tick();
  auto_away_tick(idle_seconds());
  if (main_actions.update_timer) main_actions.update_timer();
  // The connecting icon depends on the clock, so the tray and the status button need a refresh
  // even though no state changed.
  if (connecting()) {
    tray_update();
    repaint_region(REGION_STATUS);
  }
}

void on_blink_timer() {
  if (blink_timer_step(&main_state.blink_phase)) repaint_region(REGION_STATUS);
  repaint_when_changed();
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Network messages are offered to the session first; one it does not take goes on to the switch
  // below.
  if (message >= MSG_CONNECTED && message <= MSG_TRANSPORT_FAILED &&
      on_network_message(message, (msg_wparam)wparam, (msg_lparam)lparam)) {
    return 0;
  }
  // The value is tested for zero because an unregistered message number would otherwise match
  // WM_NULL. Explorer broadcasts this message when it restarts, and the tray icon must then be
  // added again.
  if (shell.taskbar_created && message == shell.taskbar_created) {
    tray_recreate();
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      // Set before on_create, because helpers called during creation use this handle and the
      // creating call has not returned yet.
      shell.main_window = window;
      on_create(window);
      return 0;
    case WM_TIMER:
      if (wparam == TIMER_SECOND) on_second_timer(window);
      if (wparam == TIMER_BLINK) on_blink_timer();
      return 0;
    case MSG_TRAY:
      on_tray(window, LOWORD(lparam));
      return 0;
    case MSG_HTTP_DONE:
      route_http_job((HttpJob*)lparam);
      return 0;
    case MSG_COMMAND:
      // wparam selects the deferred job: 1 runs pending actions, 3 a stored link, and 4, posted by
      // on_size, brings the side panel back.
      if (wparam == 1) run_pending_actions();
      if (wparam == 3) run_stored_link();
      if (wparam == 4 && IsWindowVisible(window) && !IsIconic(window) && main_actions.side_panel_follow)
        main_actions.side_panel_follow(true);
      return 0;
    case WM_COPYDATA:
      on_handover((const COPYDATASTRUCT*)lparam);
      return TRUE;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased: the whole client area is painted from an off-screen
      // picture, and a separate erase would flicker.
      return 1;
    case WM_NCHITTEST:
      return frame_hit(window, lparam);
    case WM_NCLBUTTONDBLCLK:
      if (wparam == HTCAPTION) return 0;  // no maximise from the simulated caption
      break;
    case WM_SETCURSOR:
      // Only when the pointer is over this window itself; over the search box or the list the
      // child chooses its own cursor.
      if (LOWORD(lparam) == HTCLIENT && (HWND)wparam == window) {
        SetCursor(LoadCursorA(nullptr, (LPCSTR)(region_shows_hand(main_state.hover_region) ? IDC_HAND : IDC_ARROW)));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      on_mouse_move(window, (short)LOWORD(lparam), (short)HIWORD(lparam));
      return 0;
    case WM_MOUSELEAVE:
      main_state.tracking_leave = false;
      // The old region is invalidated before the index is cleared. The drawing comes later and
      // then finds nothing hovered.
      repaint_region(main_state.hover_region);
      main_state.hover_region = -1;
      return 0;
    case WM_LBUTTONDOWN:
      on_left_down(window, (short)LOWORD(lparam), (short)HIWORD(lparam));
      return 0;
    case WM_LBUTTONUP:
      on_left_up(window, (short)LOWORD(lparam), (short)HIWORD(lparam));
      return 0;
    case WM_CAPTURECHANGED:
      // Capture lost to another window cancels the press, so no region stays drawn as held.
      // ReleaseCapture also ends up here.
      if ((HWND)lparam != window && main_state.pressed_region >= 0) {
        repaint_region(main_state.pressed_region);
        main_state.pressed_region = -1;
      }
      return 0;
    case WM_RBUTTONUP: {
      POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
      ClientToScreen(window, &at);
      show_main_menu(at.x, at.y, false, false);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == SEARCH_ID && HIWORD(wparam) == EN_CHANGE) on_search_changed();
      return 0;
    case WM_CTLCOLOREDIT:
      SetBkColor((HDC)wparam, RGB(255, 255, 255));
      return (LRESULT)GetStockObject(WHITE_BRUSH);
    case WM_GETMINMAXINFO: {
      MINMAXINFO* info = (MINMAXINFO*)lparam;
      info->ptMinTrackSize.x = 200;
      info->ptMinTrackSize.y = 400;
      return 0;
    }
    case WM_MOVE:
      if (main_actions.side_panel_follow) main_actions.side_panel_follow(false);
      return 0;
    case WM_ACTIVATEAPP:
    case WM_ACTIVATE:
      if (main_actions.side_panel_follow) main_actions.side_panel_follow(false);
      // Breaks out, not returns, so that the default procedure still does its part of the
      // activation, such as setting the focus.
      break;
    case WM_CLOSE:
      // Closing only hides the window; the program goes on until the exit command. The save
      // precedes the hiding so that the window's place is recorded.
      save_settings();
      show_main_window(false);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command internally, so they are masked off before
      // comparing.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
          show_main_window(false);
          return 0;
        case SC_RESTORE:
          show_main_window(true);
          return 0;
        case SC_MAXIMIZE:
          return 0;
        case SC_CLOSE:
          save_settings();
          show_main_window(false);
          return 0;
      }
      break;
    case WM_QUERYENDSESSION:
      save_settings();
      return TRUE;
    case WM_ENDSESSION:
      // A zero wparam means the shutdown was cancelled, and then the session must stay connected.
      if (wparam) {
        save_settings();
        if (session.state != Offline) sign_out();
      }
      return 0;
    case WM_SIZE:
      on_size(window, wparam, (short)LOWORD(lparam), (short)HIWORD(lparam));
      return 0;
    case WM_DESTROY:
      // The callback would otherwise stay set for a window that no longer exists.
      system_messages.changed = nullptr;
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Every save first takes the window's place while it is visible and not minimised.
void save_window_place(Settings* s) {
  HWND window = shell.main_window;
  // A hidden or minimised window leaves the stored place alone, so the last useful one survives; a
  // minimised window's rectangle is not its normal position.
  if (!window || !IsWindowVisible(window) || IsIconic(window)) return;
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  s->cl_x = r.left;
  s->cl_y = r.top;
  s->cl_w = r.right - r.left;
  s->cl_h = r.bottom - r.top;
}

void correct_off_screen(HWND window) {
  int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN), y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Falls back to the primary screen when the virtual screen's size is not reported.
  if (width <= 0 || height <= 0) {
    x0 = 0;
    y0 = 0;
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
  }
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  UiRect place = {r.left, r.top, r.right, r.bottom};
  if (!main_window_off_screen(&place, x0, y0, width, height)) return;
  RECT work = desktop_work_area();
  // Keeps the size and puts the window 30 pixels from the right edge and 40 below the top: in a
  // work area from 0 to 1920, a window 300 wide goes to x = 1590.
  SetWindowPos(window, nullptr, work.right - (r.right - r.left) - 30, work.top + 40, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool main_window_blink_on() { return main_state.blink_phase != 0; }

void set_main_window_notice(const char* text) {
  // Null clears the notice. The text is seen only while there is no contact list, since
  // paint_list_area returns before it otherwise.
  text_copy(main_state.notice, text ? text : "", sizeof main_state.notice);
  repaint_all();
}

void show_main_window(bool show) {
  HWND window = shell.main_window;
  if (!window) return;
  if (!show) {
    // The panel goes first, so it is not left standing alone on the screen.
    if (main_actions.hide_side_panel) main_actions.hide_side_panel();
    ShowWindow(window, SW_HIDE);
    return;
  }
  ensure_contact_list(window);
  // Restoring comes before the position check below, because a minimised window's rectangle lies
  // outside the screen and would be taken for a lost window.
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  BringWindowToTop(window);
  SetForegroundWindow(window);
  correct_off_screen(window);
  // The panel follows last, once the window has its final position.
  if (main_actions.side_panel_follow) main_actions.side_panel_follow(true);
}

void show_main_menu(int x, int y, bool from_tray, bool upward) {
  MenuFacts facts = current_facts(from_tray);
  build_main_menu(&facts, &menu_tree);
  // From the tray the menu always opens upward, whatever the caller passes.
  track_tree(&menu_tree, x, y, from_tray || upward);
}

void show_status_menu(int x, int y) {
  MenuFacts facts = current_facts(false);
  build_status_menu(&facts, &menu_tree);
  track_tree(&menu_tree, x, y, false);
}

void rebuild_own_avatar() {
  // Dropping the copy is enough: the next paint scales the theme's avatar again.
  release_picture(main_state.own_avatar_small);
  main_state.own_avatar_small = nullptr;
  repaint_all();
}

// Must succeed before create_main_window, which uses the same class name. No background brush is
// set, in keeping with the WM_ERASEBKGND answer.
bool register_main_window_class(HINSTANCE instance) {
  WNDCLASSA window_class = {};
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = main_window_proc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
  window_class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  window_class.lpszClassName = "ZrvMain";
  return RegisterClassA(&window_class) != 0;
}

HWND create_main_window(HINSTANCE instance) {
  RECT work = desktop_work_area();
  ScreenRect area = {work.left, work.top, work.right, work.bottom};
  WindowPlace place = place_main_window(settings.cl_x, settings.cl_y, settings.cl_w, settings.cl_h, area);
  DWORD ex_style = WS_EX_APPWINDOW | (settings.on_top ? WS_EX_TOPMOST : 0);
  // A popup style without a border gives a window with no system frame, which frame_hit then
  // imitates. WS_CLIPCHILDREN keeps the parent's painting off the list and the search box. Without
  // WS_VISIBLE the window starts hidden.
  DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  HWND window = wide_create_window(ex_style, "ZrvMain", PRODUCT_NAME, style, place.x, place.y, place.width,
                                   place.height, nullptr, nullptr, instance, nullptr);
  // From here on every save of the settings also records the window's place.
  settings_add_save_hook(save_window_place);
  return window;
}
