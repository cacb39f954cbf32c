/*
 * Runs the tabbed message windows: a window holds a list of conversations, each with its own
 * history view and input box, and only the active tab's pair is visible. The window records are
 * heap blocks listed in the shared `windows` state, and a record lives from create_message_window
 * until WM_NCDESTROY frees it, so entry points test is_listed before they read one. Window
 * messages arrive in window_proc and keys typed in an input box in input_proc; both turn them into
 * calls on the conversation model. The model drives the windows back through the functions after
 * the anonymous namespace. do_layout places the child controls and paint draws the rest, both from
 * the same current_layout result.
 */
#include "chat/conversation_window.h"

#include <commdlg.h>

#include <initializer_list>

#include <cstdio>

#include "app/link_seam.h"
#include "app/settings.h"
#include "app/shell.h"
#include "chat/conversation.h"
#include "chat/conversation_layout.h"
#include "chat/conversation_window_seam.h"
#include "chat/history_view.h"
#include "chat/history_view_seam.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "notify/smiley_picker.h"
#include "protocol/session.h"
#include "ui/controls.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

namespace {

const char* const WindowClass = "ZrvMsgBox";
// Every input box has this same id, whichever tab it belongs to, so on_command tells them apart by
// window handle.
const int InputId = 500;
const int HistoryId = 501;
const int SendId = 510;
const int OfferAddId = 520;
const int OfferBlockId = 521;
// Passed to EM_LIMITTEXT as the longest text a box accepts from typing, and also used by
// input_text to size its buffer.
const int InputLimit = 6000;
const UINT_PTR BlinkTimer = 1;
const UINT_PTR ShakeTimer = 7;
const UINT_PTR OfferTimer = 8;
// Posted by Escape in an input box; the pointer in wparam is only compared with the open tabs, so
// a conversation whose tab has already closed is ignored.
const UINT CloseTabMessage = WM_APP + 50;  // wparam: the conversation whose tab closes

// State shared by all message windows. The items array owns no order: remove_window moves the last
// entry into the gap, so age has to be read from each window's serial.
struct WindowsState {
  MessageWindow** items;
  int count;
  int capacity;
  // Raised before each use, so serials start at 1 and a higher one means a newer window.
  unsigned next_serial;
  WNDPROC edit_proc;       // the input boxes' own procedure, shared by all of them
  // Kept here rather than in choose_color so that the custom colours picked in the dialog are
  // still there the next time it opens.
  COLORREF custom_colors[16];
  bool ignore_tabs_once;   // "Open in a separate window"
};
WindowsState windows;

// The toolbar's icons and tooltips, in the row's order.
struct ToolbarEntry {
  int icon;
  const char* english;
  const char* russian;
};
// The order must match ToolbarIds and the visible array in do_layout, because create_controls and
// do_layout use one index for all of them.
const ToolbarEntry ToolbarEntries[ToolbarButtonCount] = {
    {3, "Smileys", "Смайлики"},          {4, "Font", "Шрифт"},
    {5, "Text color", "Цвет текста"},     {2, "Wake up!", "Разбудить!"},
    {1, "Message history", "История сообщений"}, {0, "Contact info", "Информация"},
    {6, "Add to contact list", "Добавить в список контактов"}, {10, "Ignore / report", "Игнорировать / пожаловаться"},
};

// Compares addresses and never reads through w, so it can be asked about a record that has already
// been freed. This is what lets code check a window again after a dialog or menu has run.
bool is_listed(const MessageWindow* w) {
  for (int i = 0; i < windows.count; ++i)
    if (windows.items[i] == w) return true;
  return false;
}

// Returns null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it;
// window_proc then falls back to default handling.
MessageWindow* window_of(HWND hwnd) {
  MessageWindow* w = reinterpret_cast<MessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return w && is_listed(w) ? w : nullptr;
}

// Null when w is null, when there are no tabs or when the index is out of range, so callers have
// to handle a window without a conversation.
Conversation* active(const MessageWindow* w) {
  return w && w->active_tab >= 0 && w->active_tab < w->tab_count ? w->tabs[w->active_tab] : nullptr;
}

// Accepts a null window and returns -1 for it, as for a conversation that is not in this window.
// Conversations are matched by address.
int tab_index(const MessageWindow* w, const Conversation* c) {
  for (int i = 0; w && i < w->tab_count; ++i)
    if (w->tabs[i] == c) return i;
  return -1;
}

const char* contact_name(const Conversation* c) {
  const Contact* contact = c ? find_contact(c->uin) : nullptr;
  return contact ? from_utf8(display_name(contact)) : "?";
}

// A non-zero typing_until alone counts as typing; the time in it is not compared with the clock
// here.
bool contact_typing(const Conversation* c) {
  const Contact* contact = c ? find_contact(c->uin) : nullptr;
  return contact && contact->typing_until != 0;
}

UiRect ui_rect(const RECT& r) { return UiRect{r.left, r.top, r.right, r.bottom}; }
RECT win_rect(const UiRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

void client_size(const MessageWindow* w, int* width, int* height) {
  RECT r;
  GetClientRect(w->hwnd, &r);
  *width = r.right;
  *height = r.bottom;
}

// An empty banner_rect, with right not beyond left, is how a window says it has no banner.
bool banner_shown(const MessageWindow* w) { return w->banner_rect.right > w->banner_rect.left; }

// Works the layout out afresh from the client size, tab count, offer bar and banner. do_layout and
// paint both call it, which keeps the painted areas lined up with the child controls.
void current_layout(const MessageWindow* w, MessageWindowLayout* out) {
  int width = 0, height = 0;
  client_size(w, &width, &height);
  Conversation* c = active(w);
  layout_message_window(width, height, tab_strip_shown(settings.tabs != 0, w->tab_count),
                        c && offer_bar_shown(c), banner_shown(w), out);
}

// ---- Input box -----------------------------------------------------------------------------

char* input_text(HWND input) {
  int size = InputLimit * 2 + 2;
  char* text = static_cast<char*>(mem_alloc(size));
  wide_get_window_text(input, text, size);
  return text;
}

// Reads the box, offers the text to the model and empties the box only if the model took it, so
// refused text stays for another try. The window may be null or closed by the end, hence the
// is_listed test before the repaint.
void send_from(MessageWindow* w, Conversation* c) {
  HWND input = c ? static_cast<HWND>(c->input_box) : nullptr;
  if (!input) return;
  char* text = input_text(input);
  if (send_conversation_text(c, text)) {
    wide_set_window_text(input, "");
    // A multiline edit control sends no EN_CHANGE when its whole text is replaced by WM_SETTEXT,
    // so the model is told here that the box is now empty.
    on_input_changed(c, true);
  }
  mem_free(text);
  if (w && is_listed(w)) InvalidateRect(w->hwnd, nullptr, FALSE);
}

// One per input box: the character a handled key produces is dropped.
struct InputState {
  Conversation* conversation;
  bool swallow_char;
};

// Takes Enter, Ctrl+A, Escape and Ctrl+Tab before the edit control sees them and hands everything
// else to the control's own procedure. Returning 0 for a key press does not stop the character
// message made from it, which is why swallow_char is set for the WM_CHAR that follows.
LRESULT CALLBACK input_proc(HWND input, UINT message, WPARAM wparam, LPARAM lparam) {
  InputState* in = reinterpret_cast<InputState*>(GetWindowLongPtrA(input, GWLP_USERDATA));
  Conversation* c = in ? in->conversation : nullptr;
  MessageWindow* w = c ? c->window : nullptr;
  if (in && message == WM_KEYDOWN) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (wparam == VK_RETURN) {
      bool swallow = false;
      EnterAction action = enter_key_action(settings.enter_sends != 0, ctrl, shift, &swallow);
      // Set before any action runs, since the character message for this key is still to come
      // whether the key sends, adds a line or does neither.
      in->swallow_char = swallow;
      if (action == EnterSend) {
        send_from(w, c);
        return 0;
      }
      if (action == EnterNewLine) {
        // Inserts the line break at the caret, replacing any selection; TRUE keeps the insertion
        // undoable.
        wide_send_message(input, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("\r\n"));
        return 0;
      }
    } else if (wparam == 'A' && ctrl) {
      SendMessageA(input, EM_SETSEL, 0, -1);
      in->swallow_char = true;
      return 0;
    } else if (wparam == VK_ESCAPE) {
      in->swallow_char = true;
      // The box is destroyed with its tab: close it once this message is done.
      if (w) PostMessageA(w->hwnd, CloseTabMessage, reinterpret_cast<WPARAM>(c), 0);
      return 0;
    } else if (wparam == VK_TAB && ctrl) {
      in->swallow_char = true;
      // Shift is passed on to cycle_tab as its last argument. With a single tab the key is still
      // consumed but nothing is switched.
      if (w && w->tab_count >= 2) activate_tab(w, cycle_tab(w->active_tab, w->tab_count, shift));
      return 0;
    }
  }
  // The flag is cleared by the first character that arrives, but only Enter, Ctrl+A (1), Escape
  // (27) and Tab are dropped. If a handled key produced no character, an ordinary letter typed
  // next clears the flag and still reaches the box.
  if (in && message == WM_CHAR && in->swallow_char) {
    in->swallow_char = false;
    if (wparam == '\r' || wparam == '\n' || wparam == 1 || wparam == 27 || wparam == '\t') return 0;
  }
  // The last message the box receives, so its state is freed here. The user data is cleared first,
  // and the message then goes on to the edit procedure, which needs nothing from the freed block.
  if (message == WM_NCDESTROY && in) {
    SetWindowLongPtrA(input, GWLP_USERDATA, 0);
    mem_free(in);
  }
  return wide_call_window_proc(windows.edit_proc, input, message, wparam, lparam);
}

// Creates a hidden, 10 by 10 box; do_layout gives it its real place and shows it if its tab is
// active. Returns null if the control can't be created.
HWND create_input_box(MessageWindow* w, Conversation* c) {
  HWND input = wide_create_window(0, "EDIT", "",
                                  WS_CHILD | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                  0, 0, 10, 10, w->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(InputId)),
                                  shell.instance, nullptr);
  if (!input) return nullptr;
  SendMessageA(input, EM_LIMITTEXT, InputLimit, 0);
  SendMessageA(input, WM_SETFONT, reinterpret_cast<WPARAM>(theme.font_message), TRUE);
  InputState* in = static_cast<InputState*>(mem_alloc(sizeof(InputState)));
  in->conversation = c;
  // Must precede the subclassing below, so that input_proc finds its state from the first message
  // it gets.
  SetWindowLongPtrA(input, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(in));
  WNDPROC old = reinterpret_cast<WNDPROC>(wide_set_window_long(input, GWL_WNDPROC, reinterpret_cast<LONG>(input_proc)));
  // All the boxes are of the EDIT class and share one original procedure, so the value from the
  // first box serves for the rest.
  if (!windows.edit_proc) windows.edit_proc = old;
  return input;
}

// ---- Layout -----------------------------------------------------------------------------

void place(HWND control, const UiRect& r, bool show) {
  if (!control) return;
  if (show) {
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    ShowWindow(control, SW_HIDE);
  }
}

// The offer bar's texts in three widths (first state).
struct OfferTexts {
  const char* add[3];
  const char* block[3];
  const char* text[3];
};
OfferTexts offer_texts() {
  if (is_english())
    return OfferTexts{{"Add to contacts", "Add", "Add"}, {"Block", "Block", "Block"},
                      {"Not in your contacts.", "Not in your contacts.", "Not in contacts."}};
  return OfferTexts{{"Добавить в контакты", "Добавить", "Добавить"}, {"Заблокировать", "Блок", "Блок"},
                    {"Этого человека нет в ваших контактах.", "Нет в ваших контактах.", "Нет в контактах."}};
}

// Measures all three wordings with the fonts they are drawn in and lets offer_variant choose for
// the given width. do_layout and paint_offer both pass the bar's own width, so the button labels
// and the painted sentence come from the same variant.
int offer_choice(const MessageWindow* w, int bar_width, int* add_width, int* block_width) {
  OfferTexts t = offer_texts();
  HDC dc = GetDC(w->hwnd);
  int add[3], block[3], text[3];
  for (int i = 0; i < 3; ++i) {
    add[i] = text_width(dc, theme.font_bold, t.add[i]);
    block[i] = text_width(dc, theme.font_bold, t.block[i]);
    text[i] = text_width(dc, theme.font_normal, t.text[i]);
  }
  ReleaseDC(w->hwnd, dc);
  return offer_variant(add, block, text, bar_width, add_width, block_width);
}

// Places each child control for the current size, tab and contact state, then repaints the window.
// It has to run again whenever the tab count, active tab, offer bar or banner changes.
void do_layout(MessageWindow* w) {
  MessageWindowLayout l;
  current_layout(w, &l);
  Conversation* c = active(w);
  int width = 0, height = 0;
  client_size(w, &width, &height);
  // All tabs' views get the same two rectangles, hidden ones included; the active index alone
  // decides which pair is seen.
  for (int i = 0; i < w->tab_count; ++i) {
    Conversation* t = w->tabs[i];
    bool shown = i == w->active_tab;
    place(static_cast<HWND>(t->history_view), l.history, shown);
    place(static_cast<HWND>(t->input_box), l.input, shown);
  }
  const Contact* contact = c ? find_contact(c->uin) : nullptr;
  bool chat = c && c->uin == GeneralChatUin;
  // Follows the toolbar order: the fourth and eighth buttons are hidden in the general chat, and
  // the seventh appears only for a known contact who is not in the list.
  bool visible[ToolbarButtonCount] = {true, true, true, !chat, true, true,
                                      contact && contact->membership != InList && !chat, !chat};
  int xs[ToolbarButtonCount];
  layout_toolbar(visible, xs);
  for (int i = 0; i < ToolbarButtonCount; ++i)
    place(w->toolbar[i], UiRect{xs[i], l.toolbar_y, xs[i] + 26, l.toolbar_y + 24}, visible[i]);
  place(w->send_button, l.send, true);
  // The two buttons belong only to the state where adding is still on offer; in the later states
  // the bar shows a message and its closing cross.
  bool first_state = c && offer_bar_shown(c) && c->add_state == AddOffered;
  // Emptied first so that, with no bar shown, the click test in WM_LBUTTONDOWN can't match an old
  // position.
  w->offer_close_rect = RECT{0, 0, 0, 0};
  if (first_state) {
    int add_width = 0, block_width = 0;
    OfferTexts t = offer_texts();
    int variant = offer_choice(w, l.offer.right - l.offer.left, &add_width, &block_width);
    // The buttons are placed from the right edge inwards. With a width of 500, a block button of
    // 100 and an add button of 140, block_left is 500 - 88 - 100 - 28 = 284 and add_left is 284 -
    // 8 - 140 = 136.
    int block_left = width - 88 - block_width - 28;
    int add_left = block_left - 8 - add_width;
    wide_set_window_text(w->offer_add, t.add[variant]);
    wide_set_window_text(w->offer_block, t.block[variant]);
    place(w->offer_add, UiRect{add_left, l.offer.top + 4, add_left + add_width, l.offer.top + 28}, true);
    place(w->offer_block, UiRect{block_left, l.offer.top + 4, block_left + block_width, l.offer.top + 28}, true);
  } else {
    place(w->offer_add, UiRect{}, false);
    place(w->offer_block, UiRect{}, false);
  }
  // A 14 by 14 target, 6 pixels in from the bar's right edge. It is set in every state of the bar,
  // and paint_offer draws the cross inside it.
  if (c && offer_bar_shown(c)) w->offer_close_rect = RECT{l.offer.right - 20, l.offer.top + 9, l.offer.right - 6, l.offer.top + 23};
  InvalidateRect(w->hwnd, nullptr, FALSE);
}

// ---- Painting ---------------------------------------------------------------------------

void paint_tabs(MessageWindow* w, HDC dc, int width) {
  int tw = tab_width(width, w->tab_count);
  for (int i = 0; i < w->tab_count; ++i) {
    Conversation* c = w->tabs[i];
    bool is_active = i == w->active_tab;
    UiRect ur = tab_rect(i, tw);
    RECT r = win_rect(ur);
    if (is_active) {
      fill_round_rect(dc, &r, 8, RGB(255, 255, 255), theme.color_border);
    } else {
      fill_round_rect(dc, &r, 8, i == w->hover_tab ? RGB(236, 245, 255) : RGB(214, 230, 248), RGB(150, 176, 210));
    }
    const Contact* contact = find_contact(c->uin);
    int icon = contact ? status_icon(contact) : 7;
    // For an unread tab icon 8 takes the place of the status icon in every other blink phase;
    // on_blink_tick flips the phase and asks for the repaint.
    if (c->unread > 0 && w->blink_phase) icon = 8;
    draw_strip_icon(theme.status_icons, icon, dc, r.left + 6, r.top + 4);
    // A tab whose close box is held down keeps showing it even after the mouse has moved off the
    // tab.
    bool close_shown = is_active || i == w->hover_tab || i == w->pressed_close;
    HFONT font = is_active || c->unread > 0 ? theme.font_bold : theme.font_normal;
    SelectObject(dc, font);
    SetTextColor(dc, c->unread > 0 ? RGB(190, 40, 20) : theme.color_text);
    // Keeps the name clear of the close box. For a tab from 0 to 150 the text runs from 27 to 126
    // with the box and to 144 without it.
    RECT text_rect{r.left + 27, r.top, r.right - (close_shown ? 24 : 6), r.bottom};
    draw_text_ellipsis(dc, contact_name(c), &text_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!close_shown) continue;
    RECT box = win_rect(tab_close_rect(&ur, is_active));
    int mark = 0;
    // Pressed is tested before hover, because a held box under the mouse is both and should look
    // pressed.
    if (i == w->pressed_close) {
      fill_round_rect(dc, &box, 4, RGB(96, 128, 182), RGB(70, 98, 150));
      mark = 2;
    } else if (i == w->hover_close) {
      fill_round_rect(dc, &box, 4, RGB(222, 234, 252), RGB(132, 160, 204));
      mark = 1;
    }
    draw_strip_icon(theme.close_marks, mark, dc, box.left + 3, box.top + 3);
  }
}

// Builds the small line under the name. A contact's own status text is used only while the contact
// is not offline; otherwise the line carries a note when the person is not in the list or, if
// listed, has not authorized the user. Long text is cut to fit the buffer.
void header_second_line(const Conversation* c, char* dst, int size) {
  if (c->uin == GeneralChatUin) {
    text_copy(dst,
              tr("Everyone writes · no notifications · right click a message to hide its author",
                 "Пишут все · без уведомлений · правый щелчок по сообщению скроет автора"),
              size);
    return;
  }
  const Contact* contact = find_contact(c->uin);
  char text[700];
  int status = contact ? contact->status : StatusOffline;
  if (contact && contact->status_text[0] && status != StatusOffline) {
    std::snprintf(text, sizeof text, "%d · %s · %s", c->uin, status_display_name(status),
                  from_utf8(contact->status_text));
  } else {
    const char* suffix = "";
    if (!contact || contact->membership != InList) {
      suffix = tr(" · not in your list", " · нет в вашем списке");
    } else if (!text_equal(contact->auth, "ok")) {
      suffix = tr(" · not authorized", " · нет авторизации");
    }
    std::snprintf(text, sizeof text, "%d · %s%s", c->uin, status_display_name(status), suffix);
  }
  text_copy(dst, text, size);
}

void paint_header(HDC dc, const MessageWindowLayout& l, const Conversation* c) {
  RECT r = win_rect(l.header);
  // GDI's rounded regions leave out the last column and row, so one is added on the right and
  // bottom to cover the whole header.
  HRGN region = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, 9, 9);
  SelectClipRgn(dc, region);
  fill_vertical_gradient(dc, &r, RGB(255, 255, 255), RGB(220, 236, 252));
  // The clip has to be lifted before the icon and text are drawn. The region can then be deleted,
  // as SelectClipRgn works on a copy.
  SelectClipRgn(dc, nullptr);
  DeleteObject(region);
  HBRUSH frame = CreateSolidBrush(theme.color_border);
  HRGN outline = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, 9, 9);
  FrameRgn(dc, outline, frame, 1, 1);
  DeleteObject(outline);
  DeleteObject(frame);
  const Contact* contact = find_contact(c->uin);
  draw_strip_icon(theme.status_icons, contact ? status_icon(contact) : 7, dc, r.left + 8, r.top + 5);
  SelectObject(dc, theme.font_large_bold);
  SetTextColor(dc, RGB(20, 50, 110));
  RECT name{r.left + 30, r.top + 3, r.right - 8, r.top + 20};
  draw_text_ellipsis(dc, contact_name(c), &name, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  char second[800];
  header_second_line(c, second, sizeof second);
  SelectObject(dc, theme.font_small);
  SetTextColor(dc, theme.color_grey);
  RECT line{r.left + 30, r.top + 20, r.right - 8, r.bottom - 2};
  draw_text_ellipsis(dc, second, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

void paint_offer(HDC dc, const MessageWindow* w, const MessageWindowLayout& l, const Conversation* c) {
  RECT r = win_rect(l.offer);
  bool done = c->add_state == Added;
  fill_round_rect(dc, &r, 8, done ? RGB(232, 248, 222) : RGB(255, 248, 206),
                  done ? RGB(150, 200, 120) : RGB(228, 196, 104));
  draw_strip_icon(theme.menu_icons, done ? 0 : 17, dc, r.left + 8, r.top + 8);
  const char* text = "";
  switch (c->add_state) {
    case Adding: text = tr("Adding to contacts…", "Добавляем в контакты…"); break;
    case Added: text = tr("Done: added to contacts.", "Готово: добавлено в контакты."); break;
    case AwaitingAuth: text = tr("Request sent, waiting for permission.", "Запрос отправлен, ждём разрешения."); break;
    // Reached while the buttons are on offer. The widths are not needed here, only the variant,
    // which picks the sentence that goes with the button labels set in do_layout.
    default: {
      int a = 0, b = 0;
      text = offer_texts().text[offer_choice(w, r.right - r.left, &a, &b)];
      break;
    }
  }
  SelectObject(dc, theme.font_normal);
  SetTextColor(dc, RGB(90, 64, 0));
  // The right margin of 28 keeps the text off the closing cross, which starts 20 pixels from the
  // edge.
  RECT tr_rect{r.left + 30, r.top, r.right - 28, r.bottom};
  wide_draw_text(dc, text, -1, &tr_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  const RECT& x = w->offer_close_rect;
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(150, 120, 60));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x.left + 3, x.top + 3, nullptr);
  LineTo(dc, x.right - 3, x.bottom - 3);
  MoveToEx(dc, x.right - 3, x.top + 3, nullptr);
  LineTo(dc, x.left + 3, x.bottom - 3);
  // The old pen goes back first, because GDI does not delete a pen that is still selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void paint_column(HDC dc, const MessageWindowLayout& l, int width, const Conversation* c) {
  const Picture* picture = c->uin == ServiceUin ? theme.bot_avatar : theme.default_avatar;
  draw_avatar(dc, l.avatar_x, l.contact_avatar_y, picture, 64, true);
  draw_avatar(dc, l.avatar_x, l.own_avatar_y, theme.default_avatar, 64, true);
  const Contact* contact = find_contact(c->uin);
  // Prefers the contact's nick to the display name used in the header and tabs, and falls back to
  // the latter when the nick is empty or the contact is unknown.
  const char* nick = contact && contact->nick[0] ? from_utf8(contact->nick) : contact_name(c);
  SelectObject(dc, theme.font_small);
  SetTextColor(dc, theme.color_text);
  RECT them{l.avatar_x - 6, l.contact_avatar_y + 66, width - 2, l.contact_avatar_y + 80};
  draw_text_ellipsis(dc, nick, &them, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  const char* own = session.own_nick[0] ? from_utf8(session.own_nick) : tr("Me", "Я");
  RECT me{l.avatar_x - 6, l.own_avatar_y + 66, width - 2, l.own_avatar_y + 80};
  draw_text_ellipsis(dc, own, &me, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Shows one thing at a time: the typing notice comes first, then, when online, the key hint with a
// character count if there is text, and otherwise the connection state.
void paint_status(HDC dc, const MessageWindowLayout& l, const Conversation* c) {
  RECT r = win_rect(l.status);
  SelectObject(dc, theme.font_small);
  char text[300];
  if (contact_typing(c)) {
    draw_strip_icon(theme.status_icons, 9, dc, r.left, r.top + (r.bottom - r.top - 16) / 2);
    std::snprintf(text, sizeof text, tr("%s is typing...", "%s печатает..."), contact_name(c));
    SetTextColor(dc, RGB(40, 120, 40));
    r.left += 20;
  } else if (session.state == Online) {
    const char* hint = settings.enter_sends ? tr("Enter - send, Ctrl+Enter - new line", "Enter - отправить, Ctrl+Enter - новая строка")
                                            : tr("Ctrl+Enter - send", "Ctrl+Enter - отправить");
    int chars = c->input_box ? wide_get_window_text_length(static_cast<HWND>(c->input_box)) : 0;
    if (chars > 0) {
      std::snprintf(text, sizeof text, tr("%d chars  ·  %s", "%d симв.  ·  %s"), chars, hint);
    } else {
      text_copy(text, hint, sizeof text);
    }
    SetTextColor(dc, theme.color_grey);
  } else {
    bool connecting = session.state == Connecting || session.state == Handshake || session.state == RetryWait;
    text_copy(text, connecting ? tr("Connecting...", "Подключение...") : tr("You are offline", "Вы не в сети"),
              sizeof text);
    SetTextColor(dc, RGB(190, 60, 30));
  }
  draw_text_ellipsis(dc, text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Draws the whole client area into an off-screen surface and shows it in one go at the end. The
// background gradient comes first because everything else is painted over it.
void paint(MessageWindow* w) {
  OffscreenPaint op;
  HDC dc = begin_offscreen_paint(w->hwnd, &op);
  if (!dc) return;
  SetBkMode(dc, TRANSPARENT);
  fill_vertical_gradient(dc, &op.client, RGB(232, 241, 252), RGB(208, 226, 246));
  Conversation* c = active(w);
  MessageWindowLayout l;
  current_layout(w, &l);
  if (banner_shown(w)) {
    RECT frame = w->banner_rect;
    // Grown by one pixel so that the frame runs around the banner's area instead of over its edge.
    InflateRect(&frame, 1, 1);
    HBRUSH brush = CreateSolidBrush(RGB(150, 172, 206));
    FrameRect(dc, &frame, brush);
    DeleteObject(brush);
  }
  if (tab_strip_shown(settings.tabs != 0, w->tab_count)) paint_tabs(w, dc, op.client.right);
  if (c) {
    paint_header(dc, l, c);
    if (offer_bar_shown(c)) paint_offer(dc, w, l, c);
    paint_column(dc, l, op.client.right, c);
    paint_status(dc, l, c);
  }
  end_offscreen_paint(w->hwnd, &op);
}

// ---- Commands -----------------------------------------------------------------------------

void choose_font(MessageWindow* w) {
  LOGFONTA font{};
  GetObjectA(theme.font_message, sizeof font, &font);
  CHOOSEFONTA choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = w->hwnd;
  choose.lpLogFont = &font;
  choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
  choose.nSizeMin = 7;
  choose.nSizeMax = 20;
  choose.rgbColors = static_cast<COLORREF>(settings.font_color);
  // Cancelling the dialog leaves here, before any setting has been touched.
  if (!ChooseFontA(&choose)) return;
  text_copy(settings.font_face, font.lfFaceName, sizeof settings.font_face);
  // The dialog reports tenths of a point, so 120 is stored as 12.
  settings.font_size = choose.iPointSize / 10;
  settings.font_bold = font.lfWeight >= 700;
  settings.font_color = static_cast<int>(choose.rgbColors);
  // Must come before the windows are updated below, since they are sent theme.font_message.
  set_message_font(settings.font_face, settings.font_size, settings.font_bold != 0);
  save_settings();
  apply_message_font_to_all_windows();
}

void choose_color(MessageWindow* w) {
  CHOOSECOLORA choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = w->hwnd;
  choose.rgbResult = static_cast<COLORREF>(settings.font_color);
  choose.lpCustColors = windows.custom_colors;
  choose.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorA(&choose)) return;
  settings.font_color = static_cast<int>(choose.rgbResult);
  save_settings();
  for (int i = 0; i < windows.count; ++i) {
    MessageWindow* each = windows.items[i];
    for (int t = 0; t < each->tab_count; ++t) {
      // The box takes its text colour from WM_CTLCOLOREDIT when it repaints, so asking for a
      // repaint is enough to apply the new colour.
      InvalidateRect(static_cast<HWND>(each->tabs[t]->input_box), nullptr, TRUE);
      InvalidateRect(static_cast<HWND>(each->tabs[t]->history_view), nullptr, FALSE);
    }
    InvalidateRect(each->hwnd, nullptr, FALSE);
  }
}

void confirm_block(MessageWindow* w, Conversation* c) {
  char question[400];
  std::snprintf(question, sizeof question,
                tr("Block %s? Messages and requests from this person will stop coming.",
                   "Заблокировать %s? Сообщения и запросы от этого человека перестанут приходить."),
                contact_name(c));
  if (wide_message_box(w->hwnd, question, tr("Block", "Блокировка"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // The message box runs its own message loop, so the window or the tab may have closed meanwhile.
  // Both are looked up again before the conversation is used.
  if (is_listed(w) && tab_index(w, c) >= 0) offer_block_confirmed(c);
}

void on_command(MessageWindow* w, int id, int code, HWND control) {
  Conversation* c = active(w);
  // Handled before the active tab is looked at, because the change may come from a box in another
  // tab. The handle finds the tab, and the model is told whether the box is now empty.
  if (id == InputId && code == EN_CHANGE) {
    for (int i = 0; i < w->tab_count; ++i)
      if (w->tabs[i]->input_box == control)
        on_input_changed(w->tabs[i], wide_get_window_text_length(control) == 0);
    InvalidateRect(w->hwnd, nullptr, FALSE);
    return;
  }
  if (!c) return;
  switch (id) {
    case SendId: send_from(w, c); break;
    case 514: {
      RECT button;
      GetWindowRect(control, &button);
      // Passes the top left corner of the pressed button in screen coordinates, together with the
      // active tab's input box.
      if (c->input_box) show_smiley_picker(w->hwnd, static_cast<HWND>(c->input_box), button.left, button.top);
      break;
    }
    case 515: choose_font(w); break;
    case 516: choose_color(w); break;
    case 513: send_wake_up(c); break;
    case 511: link_open_profile(c->uin); break;
    case 517: link_open_add_contact(c->uin); break;
    case OfferAddId: offer_add_contact(c); break;
    case OfferBlockId: confirm_block(w, c); break;
    default: break;
  }
}

// ---- Tab strip mouse --------------------------------------------------------------------

bool strip_hit(MessageWindow* w, int x, int y, int* tab, bool* on_close) {
  *tab = -1;
  *on_close = false;
  if (!tab_strip_shown(settings.tabs != 0, w->tab_count)) return false;
  int width = 0, height = 0;
  client_size(w, &width, &height);
  *tab = tab_hit(x, y, width, w->tab_count, w->active_tab, on_close);
  return *tab >= 0;
}

void tab_menu(MessageWindow* w, int index, int x, int y) {
  Conversation* c = w->tabs[index];
  int32_t uin = c->uin;  // the menu acts on the tab it opened for, found again after
  bool several = w->tab_count >= 2;
  HMENU menu = create_popup_menu();
  append_menu_item(menu, 1, -1, tr("Close tab", "Закрыть вкладку"), 0);
  append_menu_item(menu, 2, -1, tr("Close other tabs", "Закрыть другие вкладки"), several ? 0 : MF_GRAYED);
  append_menu_item(menu, 3, -1, tr("Open in a separate window", "Открыть в отдельном окне"), several ? 0 : MF_GRAYED);
  POINT p{x, y};
  ClientToScreen(w->hwnd, &p);
  int command = track_popup_menu(menu, w->hwnd, p.x, p.y, 0);
  // The window can be destroyed while the menu is open, and the conversation can move to another
  // index, so the window, the conversation and its position are all checked anew before acting.
  if (!is_listed(w)) return;
  Conversation* now = find_conversation(uin);
  int at = tab_index(w, now);
  if (at < 0) return;
  switch (command) {
    case 1: close_tab(w, at); break;
    case 2:
      // Runs backwards because close_tab shifts later tabs down. With A, B, C and B kept, C goes
      // at 2, B is skipped at 1 and A goes at 0. As one tab remains, the window is not destroyed.
      for (int i = w->tab_count - 1; i >= 0; --i)
        if (w->tabs[i] != now) close_tab(w, i);
      if (is_listed(w)) activate_tab(w, tab_index(w, now));
      break;
    case 3:
      // The menu item was greyed by the count at opening time; the count is tested again since
      // closing the only tab would destroy the window.
      if (w->tab_count < 2) break;
      close_tab(w, at);
      // While this is set newest_message_window reports no window, so this one is not offered for
      // reuse. It has to be cleared straight after, or later conversations would be kept from
      // sharing windows too.
      windows.ignore_tabs_once = true;
      open_conversation(uin, true);
      windows.ignore_tabs_once = false;
      break;
    default: break;
  }
}

// Windows sends one WM_MOUSELEAVE per request, so the flag avoids asking on each mouse move, and
// the WM_MOUSELEAVE handler clears it to allow the next request.
void track_leave(MessageWindow* w) {
  if (w->tracking_leave) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = w->hwnd;
  w->tracking_leave = TrackMouseEvent(&track) != 0;
}

void set_hover(MessageWindow* w, int tab, int close) {
  // Called on every mouse move; leaving when nothing changed avoids constant repainting of the
  // strip.
  if (w->hover_tab == tab && w->hover_close == close) return;
  w->hover_tab = tab;
  w->hover_close = close;
  // The width is simply larger than any window, as Windows clips the area to the client rectangle.
  // Only the strip is redrawn.
  RECT strip{0, 0, 32767, TabStripHeight + 2};
  InvalidateRect(w->hwnd, &strip, FALSE);
}

// ---- Timers -----------------------------------------------------------------------------

void on_shake_tick(MessageWindow* w) {
  if (w->shake_steps <= 0) {
    KillTimer(w->hwnd, ShakeTimer);
    SetWindowPos(w->hwnd, nullptr, w->home_x, w->home_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  int dx = 0, dy = 0;
  shake_offset(w->shake_steps, &dx, &dy);
  SetWindowPos(w->hwnd, nullptr, w->home_x + dx, w->home_y + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (--w->shake_steps == 0) {
    KillTimer(w->hwnd, ShakeTimer);
    SetWindowPos(w->hwnd, nullptr, w->home_x, w->home_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void on_blink_tick(MessageWindow* w) {
  bool unread = false;
  for (int i = 0; i < w->tab_count; ++i) unread = unread || w->tabs[i]->unread > 0;
  w->blink_phase = !w->blink_phase;
  // The phase flips on every tick, but a repaint is asked for only when an unread tab has to blink
  // or the active contact is typing.
  if (unread || contact_typing(active(w))) InvalidateRect(w->hwnd, nullptr, FALSE);
}

// ---- Window procedure ----------------------------------------------------------------------

void create_controls(MessageWindow* w) {
  for (int i = 0; i < ToolbarButtonCount; ++i) {
    const ToolbarEntry& e = ToolbarEntries[i];
    w->toolbar[i] = create_tool_button(w->hwnd, ToolbarIds[i], e.icon, tr(e.english, e.russian), 0, 0, 26, 24);
  }
  // Their windows come with later work: shown, but greyed rather than doing nothing.
  for (int id : {512, 518}) {
    for (int i = 0; i < ToolbarButtonCount; ++i)
      if (ToolbarIds[i] == id && w->toolbar[i]) EnableWindow(w->toolbar[i], FALSE);
  }
  w->send_button = create_push_button(w->hwnd, SendId, tr("Send", "Отправить"), 12, 0, 0, 108, 25);
  w->offer_add = create_push_button(w->hwnd, OfferAddId, tr("Add to contacts", "Добавить в контакты"), 6, 0, 0, 144, 24);
  w->offer_block = create_push_button(w->hwnd, OfferBlockId, tr("Block", "Заблокировать"), -1, 0, 0, 104, 24);
  ShowWindow(w->offer_add, SW_HIDE);
  ShowWindow(w->offer_block, SW_HIDE);
  // A tick every 500 ms flips the blink phase, so an unread icon goes through a full cycle in one
  // second.
  SetTimer(w->hwnd, BlinkTimer, 500, nullptr);
}

// Fills the gap with the last entry instead of shifting, so [A, B, C] without A becomes [C, B].
// The record itself is not freed here.
void remove_window(MessageWindow* w) {
  for (int i = 0; i < windows.count; ++i)
    if (windows.items[i] == w) {
      windows.items[i] = windows.items[--windows.count];
      break;
    }
}

// Lets go of the conversations from the last tab to the first, lowering the count before each call
// so that the window no longer lists the tab being closed. Child windows are left alone: Windows
// destroys them along with their parent.
void detach_all(MessageWindow* w) {
  while (w->tab_count > 0) {
    Conversation* c = w->tabs[--w->tab_count];
    close_conversation_tab(c);
  }
}

void save_geometry(MessageWindow* w) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!GetWindowPlacement(w->hwnd, &placement)) return;
  // This is the restored rectangle, so closing a maximized or minimized window still saves its
  // normal size.
  const RECT& r = placement.rcNormalPosition;
  settings.mw_x = r.left;
  settings.mw_y = r.top;
  settings.mw_w = r.right - r.left;
  settings.mw_h = r.bottom - r.top;
  save_settings();
}

// Routes a window's messages to the functions above. Any handler that can close the last tab must
// return without touching w again, since the record is freed inside that call.
LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    CREATESTRUCTA* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    // The record arrives as the creation parameter and is attached here, which lets window_of find
    // it for the messages that follow, WM_CREATE among them.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    if (create->lpCreateParams) static_cast<MessageWindow*>(create->lpCreateParams)->hwnd = hwnd;
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  MessageWindow* w = window_of(hwnd);
  if (!w) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE:
      w->hwnd = hwnd;
      create_controls(w);
      return 0;
    // Reports the background as erased; paint covers the whole client area, and a separate erase
    // would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(w); return 0;
    case WM_SIZE: do_layout(w); return 0;
    case WM_GETMINMAXINFO: {
      MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The minimum sizes are for the client area, so AdjustWindowRectEx adds the frame and
      // caption before they are handed to Windows.
      RECT r{0, 0, MessageWindowMinWidth, banner_shown(w) ? MessageWindowMinHeightBanner : MessageWindowMinHeight};
      AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
      info->ptMinTrackSize.x = r.right - r.left;
      info->ptMinTrackSize.y = r.bottom - r.top;
      return 0;
    }
    case WM_DRAWITEM:
      if (draw_owner_button(hwnd, reinterpret_cast<DRAWITEMSTRUCT*>(lparam))) return TRUE;
      if (draw_popup_item(reinterpret_cast<DRAWITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_MEASUREITEM:
      if (measure_popup_item(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_COMMAND: on_command(w, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)); return 0;
    case WM_CTLCOLOREDIT: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, static_cast<COLORREF>(settings.font_color));
      SetBkColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(theme.brush_white);
    }
    case WM_TIMER:
      if (wparam == BlinkTimer) on_blink_tick(w);
      else if (wparam == ShakeTimer) on_shake_tick(w);
      else if (wparam == OfferTimer) offer_check_tick();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        Conversation* c = active(w);
        if (c) {
          // Comes before update_window_title, which picks the window's icon from the unread count.
          mark_seen(c);
          if (c->input_box) SetFocus(static_cast<HWND>(c->input_box));
        }
        update_window_title(w);
        FLASHWINFO flash{sizeof(FLASHWINFO), hwnd, FLASHW_STOP, 0, 0};
        FlashWindowEx(&flash);
        InvalidateRect(hwnd, nullptr, FALSE);
        // Skips the default handling, which would move the focus from the input box to the window
        // itself.
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      // The casts keep the sign. With the mouse captured, a point left of the window such as -5
      // arrives as 65531 and must be read back as -5.
      int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
      int tab = -1;
      bool on_close = false;
      if (strip_hit(w, x, y, &tab, &on_close)) {
        if (on_close) {
          // A press on the close box only arms it; the tab closes on release if the mouse is still
          // on the same box.
          w->pressed_close = tab;
          SetCapture(hwnd);
          InvalidateRect(hwnd, nullptr, FALSE);
        } else {
          activate_tab(w, tab);
        }
        return 0;
      }
      const RECT& x_rect = w->offer_close_rect;
      if (x >= x_rect.left && x < x_rect.right && y >= x_rect.top && y < x_rect.bottom && active(w)) {
        offer_close(active(w));
        layout_window(w);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (w->pressed_close < 0) return 0;
      int pressed = w->pressed_close;
      // Reset before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler then
      // finds nothing pressed and does nothing.
      w->pressed_close = -1;
      ReleaseCapture();
      int tab = -1;
      bool on_close = false;
      strip_hit(w, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)), &tab, &on_close);
      if (tab == pressed && on_close) {
        close_tab(w, tab);
      } else {
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window has taken the mouse, so the button release may never arrive here; the press
      // is dropped.
      if (w->pressed_close >= 0 && reinterpret_cast<HWND>(lparam) != hwnd) {
        w->pressed_close = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_MBUTTONUP: {
      int tab = -1;
      bool on_close = false;
      if (strip_hit(w, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)), &tab, &on_close))
        close_tab(w, tab);
      return 0;
    }
    case WM_RBUTTONUP: {
      int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
      int tab = -1;
      bool on_close = false;
      if (strip_hit(w, x, y, &tab, &on_close)) tab_menu(w, tab, x, y);
      return 0;
    }
    case WM_MOUSEMOVE: {
      int tab = -1;
      bool on_close = false;
      strip_hit(w, static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)), &tab, &on_close);
      // The close mark lights up only when the point is on the box itself, while the tab lights up
      // for either part.
      set_hover(w, tab, on_close ? tab : -1);
      track_leave(w);
      return 0;
    }
    case WM_MOUSELEAVE:
      w->tracking_leave = false;
      set_hover(w, -1, -1);
      return 0;
    case CloseTabMessage: {
      int at = tab_index(w, reinterpret_cast<Conversation*>(wparam));
      if (at >= 0) close_tab(w, at);
      return 0;
    }
    case WM_CLOSE:
      save_geometry(w);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, BlinkTimer);
      KillTimer(hwnd, ShakeTimer);
      KillTimer(hwnd, OfferTimer);
      // Done while the child windows still exist; they are destroyed after this message returns.
      detach_all(w);
      return 0;
    // The final message for the window, and the normal place where the record is freed. It is
    // taken off the list and detached from the window first, so that no later lookup can reach it.
    case WM_NCDESTROY:
      remove_window(w);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      mem_free(w->tabs);
      mem_free(w);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    default: break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Registers the class once; after a failure the flag stays false and the next call tries again.
bool register_window_class() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = shell.instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = theme.app_icon_large;
  wc.lpszClassName = WindowClass;
  registered = RegisterClassA(&wc) != 0;
  return registered;
}

}  // namespace

// ---- Tabs ---------------------------------------------------------------------------------

void activate_tab(MessageWindow* w, int index) {
  if (!w || index < 0 || index >= w->tab_count) return;
  w->active_tab = index;
  do_layout(w);
  Conversation* c = w->tabs[index];
  on_tab_activated(c);
  update_window_title(w);
  if (GetForegroundWindow() == w->hwnd && c->input_box) SetFocus(static_cast<HWND>(c->input_box));
}

// Removes the tab from the list before destroying its two controls, so a layout run meanwhile
// can't reach them. Closing the last tab destroys the window and frees w, so callers must check
// is_listed before using it again.
void close_tab(MessageWindow* w, int index) {
  if (!w || index < 0 || index >= w->tab_count) return;
  Conversation* c = w->tabs[index];
  // Both handles are read up front, because c is not used again once close_conversation_tab has
  // been called.
  HWND view = static_cast<HWND>(c->history_view);
  HWND input = static_cast<HWND>(c->input_box);
  close_conversation_tab(c);
  for (int i = index; i + 1 < w->tab_count; ++i) w->tabs[i] = w->tabs[i + 1];
  w->tab_count -= 1;
  if (view) DestroyWindow(view);
  if (input) DestroyWindow(input);
  if (w->tab_count == 0) {
    DestroyWindow(w->hwnd);
    return;
  }
  // These are tab positions, and they no longer match once the list has shifted.
  w->hover_tab = w->hover_close = w->pressed_close = -1;
  activate_tab(w, active_after_close(w->active_tab, index, w->tab_count));
}

// Sends the current theme font to each input box and has each history view reset its layout, then
// lays out all the windows again. theme.font_message must already hold the new font.
void apply_message_font_to_all_windows() {
  for (int i = 0; i < windows.count; ++i) {
    MessageWindow* w = windows.items[i];
    for (int t = 0; t < w->tab_count; ++t) {
      SendMessageA(static_cast<HWND>(w->tabs[t]->input_box), WM_SETFONT, reinterpret_cast<WPARAM>(theme.font_message),
                   TRUE);
      reset_history_view_layout(static_cast<HWND>(w->tabs[t]->history_view));
    }
  }
  relayout_all_windows();
}

// ---- The seam the conversation model drives ------------------------------------------------

MessageWindow* newest_message_window() {
  if (windows.ignore_tabs_once) return nullptr;
  MessageWindow* newest = nullptr;
  for (int i = 0; i < windows.count; ++i)
    if (!newest || windows.items[i]->serial > newest->serial) newest = windows.items[i];
  return newest;
}

// Creates an empty, still hidden window from the saved geometry. The caller adds tabs and shows
// it; null means the class or the window could not be created.
MessageWindow* create_message_window() {
  if (!register_window_class()) return nullptr;
  RECT work_area = desktop_work_area();
  UiRect work = ui_rect(work_area);
  UiRect r = place_message_window(settings.mw_x, settings.mw_y, settings.mw_w, settings.mw_h, &work, windows.count);
  MessageWindow* w = static_cast<MessageWindow*>(mem_alloc(sizeof(MessageWindow)));
  w->hover_tab = w->hover_close = w->pressed_close = -1;
  w->serial = ++windows.next_serial;
  // Grows by eight entries at a time: the first window takes the capacity from 0 to 8, the ninth
  // to 16.
  if (windows.count == windows.capacity) {
    windows.capacity += 8;
    windows.items = static_cast<MessageWindow**>(
        mem_realloc(windows.items, windows.capacity * static_cast<int>(sizeof(MessageWindow*))));
  }
  // Listed before the window exists, because WM_CREATE is sent during the creation call and
  // window_proc ignores a record that is_listed does not know.
  windows.items[windows.count++] = w;
  HWND hwnd = wide_create_window(WS_EX_APPWINDOW, WindowClass, "Zorvi", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr, shell.instance, w);
  if (!hwnd) {
    remove_window(w);
    mem_free(w);
    return nullptr;
  }
  SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(theme.app_icon_large));
  return w;
}

// Adds the conversation at the end and creates its two controls. Only the first tab becomes active
// by itself; a later one stays hidden until activate_tab is called for it.
void add_conversation_tab(MessageWindow* w, Conversation* c) {
  if (!w || !c || !is_listed(w)) return;
  if (w->tab_count == w->tab_capacity) {
    w->tab_capacity += 8;
    w->tabs = static_cast<Conversation**>(mem_realloc(w->tabs, w->tab_capacity * static_cast<int>(sizeof(Conversation*))));
  }
  w->tabs[w->tab_count++] = c;
  c->window = w;
  c->history_view = create_history_view(w->hwnd, c, HistoryId);
  c->input_box = create_input_box(w, c);
  if (w->tab_count == 1) w->active_tab = 0;
  do_layout(w);
}

int window_tab_count(MessageWindow* w) { return w && is_listed(w) ? w->tab_count : 0; }

Conversation* active_conversation(MessageWindow* w) { return w && is_listed(w) ? active(w) : nullptr; }

void activate_conversation_tab(MessageWindow* w, Conversation* c) {
  if (!w || !is_listed(w)) return;
  activate_tab(w, tab_index(w, c));
}

void bring_window_to_front(MessageWindow* w) {
  if (!w || !is_listed(w)) return;
  // SW_SHOW would leave a minimized window minimized, so it is restored first.
  if (IsIconic(w->hwnd)) ShowWindow(w->hwnd, SW_RESTORE);
  ShowWindow(w->hwnd, SW_SHOW);
  SetForegroundWindow(w->hwnd);
  Conversation* c = active(w);
  if (c && c->input_box) SetFocus(static_cast<HWND>(c->input_box));
}

// Makes a hidden window visible without activating it, so the user's typing elsewhere is not
// interrupted. A window already visible just has its tab strip redrawn.
void show_window_quietly(MessageWindow* w) {
  if (!w || !is_listed(w)) return;
  if (!IsWindowVisible(w->hwnd)) ShowWindow(w->hwnd, SW_SHOWNOACTIVATE);
  RECT strip{0, 0, 32767, TabStripHeight + 2};
  InvalidateRect(w->hwnd, &strip, FALSE);
}

// Puts the window on top of the others but leaves the keyboard focus where it is, unlike
// bring_window_to_front.
void raise_window(MessageWindow* w) {
  if (!w || !is_listed(w)) return;
  if (IsIconic(w->hwnd)) ShowWindow(w->hwnd, SW_SHOWNOACTIVATE);
  SetWindowPos(w->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

bool is_foreground_window(MessageWindow* w) { return w && is_listed(w) && GetForegroundWindow() == w->hwnd; }

void flash_window(MessageWindow* w) {
  if (!w || !is_listed(w)) return;
  // Flashes the taskbar button until the window comes to the front; WM_ACTIVATE also stops it
  // explicitly.
  FLASHWINFO flash{sizeof(FLASHWINFO), w->hwnd, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
  FlashWindowEx(&flash);
}

void start_shake(MessageWindow* w) {
  // A second request during a shake is ignored; otherwise a displaced position would be recorded
  // as home and the window would end up there.
  if (!w || !is_listed(w) || w->shake_steps > 0) return;
  RECT r;
  GetWindowRect(w->hwnd, &r);
  w->home_x = r.left;
  w->home_y = r.top;
  w->shake_steps = ShakeSteps;
  SetTimer(w->hwnd, ShakeTimer, 50, nullptr);
}

void layout_window(MessageWindow* w) {
  if (w && is_listed(w)) do_layout(w);
}

void update_window_title(MessageWindow* w) {
  if (!w || !is_listed(w)) return;
  Conversation* c = active(w);
  char title[300];
  std::snprintf(title, sizeof title, "%s - Zorvi", c ? contact_name(c) : "?");
  wide_set_window_text(w->hwnd, title);
  HICON icon = theme.message_icon;
  // With unread messages the message icon stays; otherwise the icon shows the contact's status,
  // and an unknown contact counts as offline.
  if (!c || c->unread <= 0) {
    const Contact* contact = c ? find_contact(c->uin) : nullptr;
    int status = contact ? contact->status : StatusOffline;
    // The table is indexed only with 0 to 7; a status of 9, for example, gets the offline icon.
    icon = theme.tray_status_icons[status >= 0 && status < 8 ? status : StatusOffline];
  }
  if (icon) SendMessageA(w->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void repaint_window(MessageWindow* w) {
  if (w && is_listed(w)) InvalidateRect(w->hwnd, nullptr, FALSE);
}

// Brings each window up to date after a change that affects them all, such as a new font:
// controls, title, the history views of all tabs and the painted parts.
void relayout_all_windows() {
  for (int i = 0; i < windows.count; ++i) {
    MessageWindow* w = windows.items[i];
    do_layout(w);
    update_window_title(w);
    for (int t = 0; t < w->tab_count; ++t) refresh_history_view(w->tabs[t]->history_view, false);
    InvalidateRect(w->hwnd, nullptr, FALSE);
  }
}

// Destroys the windows from the newest to the oldest. It searches by itself because
// newest_message_window can answer null while windows are still listed, and each round takes one
// record off the list, so the loop ends.
void close_all_conversation_windows() {
  while (windows.count > 0) {
    MessageWindow* newest = nullptr;
    for (int i = 0; i < windows.count; ++i)
      if (!newest || windows.items[i]->serial > newest->serial) newest = windows.items[i];
    HWND hwnd = newest->hwnd;
    DestroyWindow(hwnd);  // no geometry saved: only the user's closing does that
    // DestroyWindow normally runs WM_NCDESTROY before it returns, and newest is then already
    // freed; is_listed compares only the address, so the test does not read it.
    if (is_listed(newest)) {  // the window was already gone: drop the record anyway
      detach_all(newest);
      remove_window(newest);
      mem_free(newest->tabs);
      mem_free(newest);
    }
  }
}

void start_offer_check(MessageWindow* w) {
  // Calls offer_check_tick every 500 ms. Using the same timer id again restarts the running timer
  // instead of adding a second one.
  if (w && is_listed(w)) SetTimer(w->hwnd, OfferTimer, 500, nullptr);
}
