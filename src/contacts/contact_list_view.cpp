/*
 * Runs the window that shows the contact list: it paints the display rows the roster has built and
 * turns mouse, keyboard and timer messages into selection, dragging, scrolling and menus. Messages
 * enter at list_proc, which passes them to the handlers above it. The user's marks live in g_list
 * as row keys; roster.selected and roster.hovered are indexes derived from them, so code that
 * needs current rows or indexes runs sync_marks first. Scroll changes go through
 * set_scroll_offset, which stores the clamped offset and updates the scroll bar. Until WM_CREATE
 * stores the window handle, the two functions the roster calls do nothing.
 */
#include "contacts/contact_list_view.h"

#include <cstdio>

#include "app/settings.h"
#include "app/shell.h"
#include "chat/conversation.h"
#include "contacts/contact_list_layout.h"
#include "contacts/contact_list_seam.h"
#include "contacts/roster.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "mainwindow/main_commands.h"
#include "protocol/session.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

ContactListActions contact_list_actions;

namespace {

const UINT_PTR TimerBlink = 1;
const int HeaderHeight = 20;
const uint32_t TypingIconRight = 20;
enum { CMD_RENAME_GROUP = 112, CMD_DELETE_GROUP = 113, CMD_CREATE_GROUP = 114 };
const int GroupNameLimit = 32;

struct ListViewState {
  HWND window;
  // Marks by what the row shows; the roster's row indexes are found again
  // from these after every rebuild.
  RowKey selected, hovered, pressed, drop;
  int press_x, press_y;
  bool dragging;
  bool tracking_leave;
};
ListViewState g_list = {nullptr, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, 0, 0, false, false};

const RowKey NoRow = {-1, 0};

// The rows as they are now, with the marks on them.
void sync_marks() {
  ensure_rows();
  // The key is kept even when its row is not found, and only the index is lost. A selected contact
  // inside a group that gets collapsed is therefore selected again once the group is expanded.
  roster.selected = find_row_key(roster.rows, roster.row_count, g_list.selected);
  roster.hovered = find_row_key(roster.rows, roster.row_count, g_list.hovered);
  // A press must not outlive its row, or on_left_up would act on a contact the list no longer
  // shows. The dragging flag is cleared before ReleaseCapture because that call sends
  // WM_CAPTURECHANGED at once, and the handler then finds nothing left to undo.
  if (g_list.pressed.kind >= 0 && find_row_key(roster.rows, roster.row_count, g_list.pressed) < 0) {
    g_list.pressed = NoRow;
    g_list.dragging = false;
    if (GetCapture() == g_list.window) ReleaseCapture();
  }
}

int client_height(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return r.bottom - r.top;
}

// Handlers keep the key and not the index, since a rebuild can move the row. row_at gives -1 above
// the client area and below the last row, so row_key has to accept an index outside the rows.
RowKey key_at(int y) {
  int index = row_at(y);
  return row_key(roster.rows, roster.row_count, index);
}

bool same(RowKey a, RowKey b) { return a.kind == b.kind && a.value == b.value; }

// Takes any wished offset and lets list_scroll_range fit it to the row count and the client
// height, so callers may overshoot either end. The bar is updated even when the offset stays the
// same, because the range or page may have changed.
void set_scroll_offset(HWND window, int offset) {
  ensure_rows();
  ListScroll s = list_scroll_range(roster.row_count, client_height(window), offset);
  bool moved = s.offset != roster.scroll_offset;
  // Stored before SetScrollInfo: showing or hiding the bar changes the client size, and the
  // resulting WM_SIZE enters this function again with the stored offset.
  roster.scroll_offset = s.offset;
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = s.max;
  info.nPage = (UINT)s.page;
  info.nPos = s.offset;
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  if (moved) InvalidateRect(window, nullptr, FALSE);
}

// ---- Painting -------------------------------------------------------------------------------

void paint_contact(HDC dc, const Contact* c, int index, int y, int width, uint32_t now, int phase) {
  RECT row = {0, y, width, y + ListRowHeight};
  if (index == roster.selected) {
    fill_round_rect(dc, &row, 4, theme.color_selected, RGB(150, 190, 240));
  } else if (index == roster.hovered) {
    fill_solid(dc, &row, RGB(255, 255, 255));
    fill_round_rect(dc, &row, 4, theme.color_hover, RGB(200, 220, 245));
  } else if (g_list.dragging && same(g_list.drop, RowKey{1, c->uin})) {
    fill_round_rect(dc, &row, 4, RGB(255, 240, 200), RGB(240, 200, 120));
  }
  int icon = status_icon(c);
  // Later lines override earlier ones. A pending or refused authorization replaces the status
  // icon, and unread messages replace both during phase 1, so an unread contact alternates between
  // icon 8 and its usual icon every 500 ms.
  if (c->uin != 1 && c->uin != 2 && (text_equal(c->auth, "wait") || text_equal(c->auth, "no"))) icon = 10;
  if (c->unread > 0 && phase == 1) icon = 8;
  draw_strip_icon(theme.status_icons, icon, dc, 16, y + 2);

  // The signed difference keeps the comparison right when the tick counter wraps: an end of 5 seen
  // at tick 0xFFFFFFFB gives 10, which still counts as typing.
  bool typing = c->typing_until != 0 && (int32_t)(c->typing_until - now) > 0;
  // The text stops short of the typing icon. In a row 200 pixels wide it ends at 178 and the icon
  // starts at 180; without the icon the text may run to 196.
  int right = width - (typing ? 22 : 4);
  char name[120];
  utf8_to_local(name, sizeof name, display_name(c));
  HFONT font = c->unread > 0 ? theme.font_bold : theme.font_normal;
  COLORREF color = c->status == StatusOffline ? theme.color_grey : theme.color_text;
  // A contact that has just come online blinks green for six seconds, in turns of 400 ms: 500 ms
  // on the clock gives 1 and shows green, 900 ms gives 2 and shows the usual colour.
  if (c->online_since != 0 && now - c->online_since <= 5999 && (now / 400) % 2 == 1) color = theme.color_green;
  SelectObject(dc, font);
  SetTextColor(dc, color);
  RECT name_box = {37, y, right, y + ListRowHeight};
  draw_text_ellipsis(dc, name, &name_box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  int n = text_width(dc, font, name);
  const int left = 37;
  char extra[400] = "";
  int gap = 0, room = 0;
  if (c->uin == 2) {
    if (conversations.general_chat_unread != 0) snprintf(extra, sizeof extra, "(%d)", conversations.general_chat_unread);
    gap = 5, room = 40;
  } else if (c->status_text[0] && c->status != StatusOffline) {
    utf8_to_local(extra, sizeof extra, c->status_text);
    gap = 6, room = 30;
  }
  // The extra text is drawn only if a useful piece of it fits. With right at 196 and a name 120
  // pixels wide, a status text needs 37 + 120 + 30 = 187, so it is drawn from x = 163; a name of
  // 130 pixels leaves it out.
  if (extra[0] && left + n + room < right) {
    SelectObject(dc, theme.font_small);
    SetTextColor(dc, theme.color_grey);
    RECT box = {left + n + gap, y, right, y + ListRowHeight};
    draw_text_ellipsis(dc, extra, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  if (typing) draw_strip_icon(theme.status_icons, 9, dc, width - (int)TypingIconRight, y + 2);
}

void paint_header(HDC dc, int32_t group_id, int y, int width) {
  RECT band = {0, y, width, y + HeaderHeight};
  bool target = g_list.dragging && same(g_list.drop, RowKey{0, group_id});
  if (target) fill_vertical_gradient(dc, &band, RGB(255, 236, 170), RGB(250, 210, 120));
  else fill_vertical_gradient(dc, &band, theme.color_group_light, theme.color_group_dark);
  draw_hline(dc, 0, width, y + HeaderHeight, RGB(160, 200, 140));
  // The header of contacts outside the list carries NoGroup and has no group record, so it is
  // drawn with the expanded icon.
  const ContactGroup* group = group_id == NoGroup ? nullptr : find_group(group_id);
  draw_strip_icon(theme.status_icons, group && group->collapsed ? 13 : 12, dc, 2, y + 2);
  char text[200];
  group_header_text(group_id, text, sizeof text);
  SelectObject(dc, theme.font_bold);
  SetTextColor(dc, RGB(30, 80, 30));
  RECT box = {20, y, width - 4, y + HeaderHeight};
  draw_text_ellipsis(dc, text, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

void paint(HWND window) {
  sync_marks();
  OffscreenPaint state;
  HDC dc = begin_offscreen_paint(window, &state);
  FillRect(dc, &state.client, theme.brush_white);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, theme.font_normal);
  // The time is read once per paint, so the unread icons of different rows change together.
  uint32_t now = tick_now();
  int phase = (int)((now / 500) % 2);
  int width = state.client.right;
  int height = state.client.bottom;
  // With no rows, a hint appears for a filter without matches or for an empty list while online.
  // In other session states the window stays blank, as the list may simply not have arrived.
  if (roster.row_count == 0) {
    const char* text = nullptr;
    if (roster.filter[0]) text = tr("Nobody found", "Никого не найдено");
    else if (session.state == Online) text = tr("The list is empty.\nClick \"Add\".", "Список пуст.\nНажмите «Добавить».");
    if (text) {
      SetTextColor(dc, theme.color_grey);
      RECT box = {8, 20, width - 8, height};
      wide_draw_text(dc, text, -1, &box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
  } else {
    for (int i = 0; i < roster.row_count; i++) {
      int y = ListRowHeight * i - roster.scroll_offset;
      // A row partly scrolled off the top is still drawn. Rows lie in order from top to bottom, so
      // the first one at or below the bottom edge ends the loop.
      if (y < -20) continue;
      if (y >= height) break;
      const ListRow& row = roster.rows[i];
      if (row.kind == 0) {
        paint_header(dc, row.value, y, width);
      } else {
        // Rows store the contact's uin and not a pointer, so the record is looked up again here
        // and may be absent.
        const Contact* c = find_contact(row.value);
        if (c) paint_contact(dc, c, i, y, width, now, phase);
      }
    }
  }
  SelectObject(dc, old_font);
  end_offscreen_paint(window, &state);
}

// ---- Menus -----------------------------------------------------------------------------------

void open_contact_menu(int32_t uin, int x, int y) {
  if (contact_list_actions.contact_menu) contact_list_actions.contact_menu(uin, x, y);
}

// A group_id of NoGroup, used for empty space and for the header without a record, offers only the
// create command. Group 0 cannot be deleted: its item is greyed, and the command is checked again
// after the menu closes.
void group_menu(HWND window, int32_t group_id, int x, int y) {
  const ContactGroup* group = group_id == NoGroup ? nullptr : find_group(group_id);
  bool can_prompt = main_actions.prompt_text != nullptr;
  HMENU menu = create_popup_menu();
  append_menu_item(menu, CMD_CREATE_GROUP, -1, tr("Create group...", "Создать группу..."), can_prompt ? 0 : MF_GRAYED);
  if (group) {
    append_menu_item(menu, CMD_RENAME_GROUP, -1, tr("Rename group...", "Переименовать группу..."),
                     can_prompt ? 0 : MF_GRAYED);
    append_menu_item(menu, CMD_DELETE_GROUP, -1, tr("Delete group", "Удалить группу"), group->id == 0 ? MF_GRAYED : 0);
  }
  int command = track_popup_menu(menu, window, x, y, 0);
  // The menu ran its own message loop: the group may have gone meanwhile.
  group = group_id == NoGroup ? nullptr : find_group(group_id);
  char name[GroupNameLimit * 2 + 1] = "";
  switch (command) {
    case CMD_CREATE_GROUP:
      if (main_actions.prompt_text &&
          main_actions.prompt_text(tr("New group", "Новая группа"), tr("Group name:", "Название группы:"), name,
                                   GroupNameLimit))
        create_group(name);
      break;
    case CMD_RENAME_GROUP:
      if (!group || !main_actions.prompt_text) break;
      // Fills the prompt with the present name, cut to 32 bytes and a terminator to match the
      // limit given to the prompt.
      utf8_to_local(name, GroupNameLimit + 1, group->name);
      if (main_actions.prompt_text(tr("Group", "Группа"), tr("New group name:", "Новое название группы:"), name,
                                   GroupNameLimit))
        rename_group(group_id, name);
      break;
    case CMD_DELETE_GROUP: {
      if (!group || group->id == 0) break;
      char question[300];
      delete_group_question(group_id, question, sizeof question);
      // The message box runs a message loop as well, so the deletion is made by id and the group
      // pointer is not used after it.
      if (wide_message_box(window, question, "Zorvi", MB_YESNO | MB_ICONQUESTION) == IDYES) delete_group(group_id);
      break;
    }
  }
}

// ---- Input -----------------------------------------------------------------------------------

void end_drag(HWND window) {
  // Releasing the capture while dragging is still set makes WM_CAPTURECHANGED clear the drag and
  // ask for a repaint. The lines below also cover the case where this window held no capture.
  if (GetCapture() == window) ReleaseCapture();
  g_list.pressed = NoRow;
  g_list.drop = NoRow;
  g_list.dragging = false;
}

void on_left_down(HWND window, int x, int y) {
  SetFocus(window);
  sync_marks();
  RowKey key = key_at(y);
  // Pressing on a contact selects it at once and only prepares a drag; the capture is taken later,
  // when on_mouse_move sees enough movement. A header toggles on the press itself, and empty space
  // keeps the selection.
  if (key.kind == 1) {
    g_list.selected = key;
    g_list.pressed = key;
    g_list.press_x = x;
    g_list.press_y = y;
    g_list.dragging = false;
    InvalidateRect(window, nullptr, FALSE);
  } else if (key.kind == 0) {
    if (toggle_group_collapsed(key.value)) InvalidateRect(window, nullptr, FALSE);
  }
}

void on_mouse_move(HWND window, WPARAM buttons, int x, int y) {
  sync_marks();
  RowKey under = key_at(y);
  // The button state is checked as well as the pressed key, because a release outside the window
  // before the capture was taken is not reported here and leaves the key set.
  if (g_list.pressed.kind == 1 && (buttons & MK_LBUTTON)) {
    if (!g_list.dragging && drag_threshold_reached(g_list.press_x, g_list.press_y, x, y)) {
      const Contact* c = find_contact(g_list.pressed.value);
      // Only contacts with InList membership can be dragged; pressing others still selects them.
      if (c && c->membership == InList) {
        g_list.dragging = true;
        SetCapture(window);
      }
    }
    if (g_list.dragging) {
      g_list.drop = under;
      SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
      InvalidateRect(window, nullptr, FALSE);
    }
  }
  if (!same(under, g_list.hovered)) {
    g_list.hovered = under;
    InvalidateRect(window, nullptr, FALSE);
    if (!g_list.tracking_leave) {
      // TrackMouseEvent reports one leave and then stops, so it is requested again after each
      // WM_MOUSELEAVE. If the request fails, the flag stays false and the next change of hovered
      // row tries again.
      TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
      g_list.tracking_leave = TrackMouseEvent(&track) != 0;
    }
  }
}

void on_left_up(HWND window, int y) {
  if (!g_list.dragging) {
    g_list.pressed = NoRow;
    return;
  }
  sync_marks();
  // The contact and the target are read before end_drag, which clears the pressed key.
  int32_t uin = g_list.pressed.value;
  RowKey target = key_at(y);
  end_drag(window);
  int32_t group = drop_group(target);
  // A target for which drop_group gives NoGroup ends the drag without moving the contact.
  if (group != NoGroup) drop_contact(uin, group);
  InvalidateRect(window, nullptr, FALSE);
}

void on_right_up(HWND window, int x, int y) {
  sync_marks();
  RowKey key = key_at(y);
  POINT at = {x, y};
  ClientToScreen(window, &at);
  if (key.kind == 1) {
    g_list.selected = key;
    InvalidateRect(window, nullptr, FALSE);
    // Paints the new selection now, before the menu is opened on top of it.
    UpdateWindow(window);
    open_contact_menu(key.value, at.x, at.y);
  } else {
    group_menu(window, key.kind == 0 ? key.value : NoGroup, at.x, at.y);
  }
}

void scroll_selection_into_view(HWND window) {
  if (roster.selected < 0) return;
  int top = ListRowHeight * roster.selected;
  int height = client_height(window);
  int offset = roster.scroll_offset;
  // Moves by the smallest distance that shows the whole row. With offset 50 and a client height of
  // 300, a row ending at 420 gives offset 120; a row already in view leaves the offset alone.
  if (top < offset) offset = top;
  else if (top + ListRowHeight > offset + height) offset = top + ListRowHeight - height;
  set_scroll_offset(window, offset);
}

void on_key(HWND window, WPARAM key) {
  sync_marks();
  switch (key) {
    case VK_UP:
    case VK_DOWN: {
      int at = list_step(roster.rows, roster.row_count, roster.selected, key == VK_UP ? -1 : 1);
      // The step works on indexes but the lasting mark is the key. The second sync_marks turns
      // that key back into roster.selected, which scroll_selection_into_view reads.
      g_list.selected = row_key(roster.rows, roster.row_count, at);
      sync_marks();
      scroll_selection_into_view(window);
      InvalidateRect(window, nullptr, FALSE);
      break;
    }
    case VK_RETURN:
      if (g_list.selected.kind == 1) open_conversation(g_list.selected.value, true);
      break;
    case VK_DELETE:
      if (g_list.selected.kind == 1) {
        RECT r;
        GetWindowRect(window, &r);
        open_contact_menu(g_list.selected.value, r.left + 40, r.top + 40);
      }
      break;
  }
}

void on_scroll(HWND window, int code) {
  int offset = roster.scroll_offset;
  int page = client_height(window);
  switch (code) {
    case SB_LINEUP: offset -= ListRowHeight; break;
    case SB_LINEDOWN: offset += ListRowHeight; break;
    case SB_PAGEUP: offset -= page; break;
    case SB_PAGEDOWN: offset += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info = {};
      info.cbSize = sizeof info;
      // The position is asked from the scroll bar because the message itself carries only 16 bits
      // of it, too few for a very long list.
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(window, SB_VERT, &info);
      offset = info.nTrackPos;
      break;
    }
    case SB_TOP: offset = 0; break;
    // Goes past the real end on purpose; set_scroll_offset brings it back to the last full page.
    case SB_BOTTOM: offset = ListRowHeight * roster.row_count; break;
    default: return;
  }
  set_scroll_offset(window, offset);
}

// Clears typing and highlight marks that ran out; repaints only while something animates.
void on_blink_timer(HWND window) {
  uint32_t now = tick_now();
  bool animate = false;
  for (int i = 0; i < roster.contact_count; i++) {
    Contact* c = roster.contacts[i];
    if (c->typing_until != 0 && (int32_t)(c->typing_until - now) <= 0) c->typing_until = 0;
    // The mark is kept 500 ms longer than the green blinking lasts, so at least one 250 ms tick
    // still repaints the name in its usual colour before the animation stops.
    if (c->online_since != 0 && now - c->online_since > 6500) c->online_since = 0;
    if (c->typing_until != 0 || c->unread > 0 || c->online_since != 0) animate = true;
  }
  if (animate) InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK list_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Coordinates are signed: during a captured drag the mouse may be above or left of the window,
  // and y = -5 must not become 65531.
  int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
  switch (message) {
    case WM_CREATE:
      g_list.window = window;
      SetTimer(window, TimerBlink, 250, nullptr);
      return 0;
    case WM_DESTROY:
      KillTimer(window, TimerBlink);
      if (g_list.window == window) g_list.window = nullptr;
      return 0;
    // Reports the background as erased, since paint fills the whole client area offscreen; erasing
    // here would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(window); return 0;
    case WM_SIZE: set_scroll_offset(window, roster.scroll_offset); return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTARROWS;
    case WM_KEYDOWN: on_key(window, wparam); return 0;
    case WM_LBUTTONDOWN: on_left_down(window, x, y); return 0;
    case WM_LBUTTONDBLCLK: {
      // With CS_DBLCLKS the second of two quick presses arrives only as this message. Outside
      // contacts it is passed on as a plain press, so quick clicks on a header toggle it each
      // time.
      sync_marks();
      RowKey key = key_at(y);
      if (key.kind == 1) {
        g_list.selected = key;
        InvalidateRect(window, nullptr, FALSE);
        open_conversation(key.value, true);
      } else {
        on_left_down(window, x, y);
      }
      return 0;
    }
    case WM_MOUSEMOVE: on_mouse_move(window, wparam, x, y); return 0;
    case WM_MOUSELEAVE:
      g_list.tracking_leave = false;
      g_list.hovered = NoRow;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: on_left_up(window, y); return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture in the middle of a drag, so the drag is dropped without
      // moving the contact.
      if (g_list.dragging && (HWND)lparam != window) {
        g_list.dragging = false;
        g_list.pressed = NoRow;
        g_list.drop = NoRow;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_RBUTTONUP: on_right_up(window, x, y); return 0;
    case WM_SETCURSOR:
      if (g_list.dragging) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
        // Returning TRUE stops the default handling, which would put the class arrow back.
        return TRUE;
      }
      break;
    case WM_VSCROLL: on_scroll(window, LOWORD(wparam)); return 0;
    case WM_MOUSEWHEEL:
      set_scroll_offset(window, list_wheel_offset(roster.scroll_offset, (short)HIWORD(wparam)));
      return 0;
    case WM_TIMER:
      if (wparam == TimerBlink) on_blink_timer(window);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

bool register_list_class(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = list_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "ZrvList";
  return RegisterClassA(&wc) != 0;
}

void update_list_scroll() {
  if (!g_list.window) return;
  sync_marks();
  // Passing the present offset again clamps it to the new row count, for example after a long list
  // has been filtered down to a few rows.
  set_scroll_offset(g_list.window, roster.scroll_offset);
}

void repaint_list() {
  if (g_list.window) InvalidateRect(g_list.window, nullptr, FALSE);
}
