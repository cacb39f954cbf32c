/*
 * Puts toasts on the screen and connects their windows to the slot rules of notify/toast_slots.h.
 * open_toast either refreshes a matching toast or takes a slot, creates the record and its window,
 * and starts a timer; each tick moves the window and runs the countdown. Timeout, either mouse
 * button and eviction all end in DestroyWindow, and the WM_DESTROY handler alone empties the slot,
 * frees the record and restacks the rest. Code that destroys a toast's window must therefore not
 * use its record afterwards.
 */
#include "notify/toast.h"

#include <windows.h>

#include "app/shell.h"
#include "app/link_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "mainwindow/main_commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/system_messages.h"
#include "notify/toast_slots.h"
#include "ui/theme.h"

#ifndef WS_EX_NOACTIVATE
#define WS_EX_NOACTIVATE 0x08000000L
#endif

namespace {

const char* const TOAST_CLASS = "ZrvToast";
const UINT_PTR TOAST_TIMER = 1;

// windows[i] is the window of toast_slots.slots[i]; both entries are filled together in open_toast
// and cleared together in WM_DESTROY.
struct ToastWindows {
  bool registered;
  HWND windows[TOAST_SLOT_COUNT];
};
ToastWindows toast_windows;

// Null while the window is being created and again once WM_DESTROY has released the record, so
// callers check it.
Toast* toast_of(HWND window) { return (Toast*)GetWindowLongA(window, GWL_USERDATA); }

void paint_toast(HWND window) {
  Toast* t = toast_of(window);
  OffscreenPaint state;
  HDC dc = begin_offscreen_paint(window, &state);
  if (!dc) return;
  const int w = TOAST_WIDTH, h = TOAST_HEIGHT;
  RECT all = {0, 0, w, h};
  fill_vertical_gradient(dc, &all, RGB(255, 255, 255), RGB(226, 236, 250));
  RECT band = {0, 0, w, 24};
  fill_vertical_gradient(dc, &band, RGB(104, 160, 234), RGB(48, 102, 194));
  RECT band_top = {0, 0, w, 12};
  fill_vertical_gradient(dc, &band_top, RGB(150, 194, 248), RGB(108, 164, 236));
  HBRUSH frame = CreateSolidBrush(RGB(40, 76, 140));
  FrameRect(dc, &all, frame);
  DeleteObject(frame);
  SetBkMode(dc, TRANSPARENT);
  // Without a record only the background, band and frame are drawn.
  if (t) {
    draw_strip_icon(theme.menu_icons, 50, dc, 5, 4);
    HGDIOBJ old_font = SelectObject(dc, theme.font_bold);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT title = {26, 0, w - 22, 24};
    draw_text_ellipsis(dc, t->title, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (t->hovered) {
      RECT patch = {w - 20, 4, w - 4, 20};
      fill_round_rect(dc, &patch, 4, RGB(220, 80, 60), RGB(220, 80, 60));
    }
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    MoveToEx(dc, w - 16, 8, nullptr);
    LineTo(dc, w - 8, 16);
    MoveToEx(dc, w - 8, 8, nullptr);
    LineTo(dc, w - 16, 16);
    // The pen has to leave the device context before it can be deleted.
    SelectObject(dc, old_pen);
    DeleteObject(pen);

    int text_left;
    // Only kinds 2 and 3 are looked up as contacts; for other kinds, or when the contact is not
    // found, the picture comes from icon.
    const Contact* contact = (t->kind == 2 || t->kind == 3) && t->key ? find_contact(t->key) : nullptr;
    if (contact) {
      // The contact's own picture arrives with the avatars; until then the
      // service account has its robot and everybody else the default.
      draw_avatar(dc, 8, 34, t->key == 1 ? theme.bot_avatar : theme.default_avatar, 38, true);
      draw_strip_icon(theme.status_icons, status_icon(contact), dc, 36, 62);
      text_left = 56;
    } else {
      if (t->icon < 0) {
        draw_strip_icon(theme.menu_icons_large, 17, dc, 10, 36);
      } else if (t->icon < 1000) {
        draw_strip_icon(theme.menu_icons_large, 50, dc, 10, 36);
        // The status picture goes over the corner of the large one; icons 8 to 999 get the large
        // one alone.
        if (t->icon <= 7) draw_strip_icon(theme.status_icons, t->icon, dc, 30, 56);
      } else {
        // An icon of 1017 draws picture 17 of the large menu icons.
        draw_strip_icon(theme.menu_icons_large, t->icon - 1000, dc, 10, 36);
      }
      text_left = 52;
    }
    SelectObject(dc, theme.font_normal);
    SetTextColor(dc, theme.color_text);
    // Kinds other than 0 end the text at 92 - 17 = 75, which leaves the strip from 76 to 90 for
    // the "open" line; kind 0 has no such line and its text runs to 84.
    RECT text = {text_left, 32, w - 8, h - (t->kind == 0 ? 8 : 17)};
    wide_draw_text(dc, t->text, -1, &text, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS | DT_EDITCONTROL);
    if (t->kind != 0) {
      SelectObject(dc, theme.font_small);
      SetTextColor(dc, t->hovered ? RGB(0, 80, 200) : RGB(120, 130, 150));
      RECT open = {text_left, h - 16, w - 8, h - 2};
      wide_draw_text(dc, tr("open \xBB", "открыть \xBB"), -1, &open, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    }
    // One restore is enough for the three fonts selected above, because old_font was saved before
    // the first of them.
    SelectObject(dc, old_font);
  }
  end_offscreen_paint(window, &state);
}

void destroy_toast_window(HWND window) {
  if (IsWindow(window)) DestroyWindow(window);
}

LRESULT CALLBACK toast_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Toast* t = toast_of(window);
  switch (message) {
    case WM_MOUSEACTIVATE:
      // A click is still delivered, but the window the user is typing in stays active.
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (t && wparam == TOAST_TIMER) {
        // The result is kept so that the window can move first; destroying it frees t, so that
        // comes last.
        bool due = toast_step(t);
        SetWindowPos(window, HWND_TOPMOST, desktop_work_area().right - 274, t->current_y, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE);
        if (due) destroy_toast_window(window);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (t && !t->hovered) {
        toast_mouse_enter(t);
        // Windows sends WM_MOUSELEAVE once per request, so each entry asks again. Without it the
        // toast would stay hovered and its countdown would never resume.
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE:
      if (t) {
        toast_mouse_leave(t);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_RBUTTONUP:
      destroy_toast_window(window);
      return 0;
    case WM_LBUTTONUP: {
      if (!t) return 0;
      int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
      // Kind, key and link are copied out because destroying the window frees the record, and the
      // action runs only after the toast is gone.
      int kind = t->kind, key = t->key;
      char link[sizeof t->link];
      text_copy(link, t->link, sizeof link);
      bool act = toast_click_acts(x, y);
      destroy_toast_window(window);
      if (act) toast_action(kind, key, link);
      return 0;
    }
    case WM_PAINT:
      paint_toast(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY: {
      // The slot is emptied before the record is freed, so that restack_toasts does not touch
      // freed memory and the remaining toasts close the gap. Clearing the user data makes later
      // messages to this window find no record.
      KillTimer(window, TOAST_TIMER);
      int slot = toast_slot_of(t);
      if (slot >= 0) {
        toast_slots.slots[slot] = nullptr;
        toast_windows.windows[slot] = nullptr;
      }
      SetWindowLongA(window, GWL_USERDATA, 0);
      mem_free(t);
      restack_toasts();
      return 0;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool register_toast_class() {
  if (toast_windows.registered) return true;
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = toast_proc;
  window_class.hInstance = shell.instance;
  window_class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  window_class.lpszClassName = TOAST_CLASS;
  toast_windows.registered = RegisterClassA(&window_class) != 0;
  return toast_windows.registered;
}

void open_toast(const char* title, const char* text, int icon, int kind, int key, const char* link) {
  if (!register_toast_class()) return;
  // A merge returns early: no second window and no further entry in the system messages.
  int merge = find_merge_slot(kind, key);
  if (merge >= 0) {
    merge_toast(toast_slots.slots[merge], text);
    InvalidateRect(toast_windows.windows[merge], nullptr, FALSE);
    return;
  }
  int evicted;
  int slot = take_toast_slot(&evicted);
  // DestroyWindow runs WM_DESTROY before it returns, so the oldest toast's slot is already empty
  // when the new one is stored there.
  if (evicted >= 0) destroy_toast_window(toast_windows.windows[evicted]);
  Toast* t = make_toast(title, text, icon, kind, key, link);
  // The record's own strings are passed because the arguments may be null. The entry is made
  // before the window, so it remains even when the window cannot be created.
  if (kind != ToastLink) add_system_message(t->title, t->text, icon, kind, key);
  RECT work = desktop_work_area();
  // The toast starts just below the work area and slides up from there.
  t->current_y = work.bottom;
  HWND window = wide_create_window(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TOAST_CLASS, t->title,
                                   WS_POPUP, work.right - 274, work.bottom, TOAST_WIDTH, TOAST_HEIGHT, nullptr,
                                   nullptr, shell.instance, nullptr);
  if (!window) {
    // Until the record is attached to a window no WM_DESTROY will free it, so it is freed here.
    mem_free(t);
    return;
  }
  SetWindowLongA(window, GWL_USERDATA, (LONG)t);
  toast_slots.slots[slot] = t;
  toast_windows.windows[slot] = window;
  // Sets target_y for the new toast, which the first timer step needs.
  restack_toasts();
  SetTimer(window, TOAST_TIMER, TOAST_STEP_MS, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
}

}  // namespace

void show_toast(const char* title, const char* text, int icon, int kind, int key) {
  open_toast(title, text, icon, kind, key, nullptr);
}

void show_link_toast(const char* title, const char* text, int icon, const char* link) {
  // Key 0 keeps link toasts from merging, so each one gets its own window and link.
  open_toast(title, text, icon, ToastLink, 0, link);
}

bool update_toast_of_kind(int kind, int key, const char* text) {
  if (!update_toast_slot_of_kind(kind, key, text)) return false;
  // The slot function does not tell which toast changed, so every open one is repainted.
  for (HWND window : toast_windows.windows)
    if (window) InvalidateRect(window, nullptr, FALSE);
  return true;
}

void restack_toasts() { restack_toast_slots(desktop_work_area().bottom); }

// Does nothing for a kind without a case, a contact or message with key 0, an empty link or a
// window action that is not set. ToastAdded alone has a fallback when its action is null.
void toast_action(int kind, int key, const char* link) {
  switch (kind) {
    case ToastInfo:
      show_main_window(true);
      break;
    case ToastContact:
    case ToastMessage:
      if (key) open_conversation(key, true);
      break;
    case ToastUpdate:
      if (main_actions.update_window) main_actions.update_window();
      break;
    case ToastAuthRequest:
      if (main_actions.auth_window) main_actions.auth_window(key);
      break;
    case ToastAdded:
      if (main_actions.add_contact_dialog) {
        main_actions.add_contact_dialog(key);
      } else {
        link_open_add_contact(key);
      }
      break;
    case ToastService:
      if (main_actions.side_panel) main_actions.side_panel(key);
      break;
    case ToastLink:
      if (link && link[0]) open_link(link);
      break;
  }
}
