/*
 * Paints the program's buttons, themes its dialogs and places windows, leaving the arithmetic to
 * ui/geometry.h. Push buttons are owner-drawn platform buttons with a replaced window procedure:
 * the parent gets WM_DRAWITEM and hands it to draw_owner_button, which reads the hot state, font
 * and icon kept on the button itself. Tool buttons are a separate window class whose mouse
 * messages pass through tool_button_event and come back as actions to carry out. For standard
 * dialogs a thread hook catches activation and theme_dialog_once converts their buttons in place.
 * The static state has no lock, and the tool class must be registered before create_tool_button is
 * called.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include "foundation/text.h"
#include "foundation/wide_binding.h"
#include "ui/theme.h"

// Per-window state lives in window properties under these names, so no table of windows is needed.
// An absent property reads as null, so a stored value has to be nonzero to count: the flags hold
// 1, and an anchor is stored only when positive.
static const char* const PROP_HOT = "hot";
static const char* const PROP_RIGHT = "right";
static const char* const PROP_FONT = "font";
static const char* const PROP_THEMED = "pol";
static const char* const PROP_PREVIOUS = "dop";
static const char* const PROP_OURS = "zpb";  // a push button this module paints
// Bounds the two stack arrays in theme_dialog_once. Push buttons after the sixteenth are still
// subclassed and painted, but are neither widened nor moved.
static const int RECORDED_BUTTON_LIMIT = 16;

struct ControlsState {
  WNDPROC button_proc;  // the platform button procedure, shared by every subclassed push button
  HWND tooltip;
  // Set after one failed creation, so shared_tooltip does not try again for each new button.
  bool tooltip_failed;
  // Non-null once installed; install_dialog_hook tests it, so a second call does not stack another
  // hook.
  HHOOK dialog_hook;
  HINSTANCE instance;
};
static ControlsState controls;

// ---- Push buttons --------------------------------------------------------------------------

static UiRect ui_rect(const RECT* r) { return UiRect{r->left, r->top, r->right, r->bottom}; }

// Paints in three layers: the gradients clipped to a rounded region, then the outline, then the
// icon and caption. Each object selected into dc is put back before the function returns, because
// the caller goes on using the same dc.
void draw_push_button(HDC dc, const RECT* rect, const char* caption, int icon, int flags, HFONT font) {
  PushButtonColors colors = push_button_colors(flags);
  int height = rect->bottom - rect->top;
  int saved = SaveDC(dc);
  // The region leaves out its right and bottom edge, hence the added 1 to cover the same pixels as
  // the outline. If the region cannot be made, the gradients are drawn unclipped with square
  // corners.
  HRGN region = CreateRoundRectRgn(rect->left, rect->top, rect->right + 1, rect->bottom + 1, 7, 7);
  if (region) SelectClipRgn(dc, region);
  // The odd pixel goes to the lower half: a height of 23 gives 11 rows above and 12 below, with no
  // gap between them.
  RECT top = {rect->left, rect->top, rect->right, rect->top + height / 2};
  RECT bottom = {rect->left, rect->top + height / 2, rect->right, rect->bottom};
  fill_vertical_gradient(dc, &top, to_colorref(colors.top_from), to_colorref(colors.top_to));
  fill_vertical_gradient(dc, &bottom, to_colorref(colors.bottom_from), to_colorref(colors.bottom_to));
  RestoreDC(dc, saved);
  if (region) DeleteObject(region);

  HPEN pen = CreatePen(PS_SOLID, 1, to_colorref(colors.border));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  // RoundRect fills its inside with the current brush; the null brush keeps it from painting over
  // the gradients.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, rect->left, rect->top, rect->right, rect->bottom, 7, 7);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);

  RECT content = *rect;
  // The caption and icon move one pixel right and down while pressed; the outline and gradients
  // stay put.
  if (flags & BUTTON_PRESSED) OffsetRect(&content, 1, 1);
  char text[128];
  text_copy(text, caption ? caption : "", sizeof text);
  HFONT chosen = font ? font : ((flags & BUTTON_FOCUSED) ? theme.font_bold : theme.font_normal);
  HGDIOBJ old_font = chosen ? SelectObject(dc, chosen) : nullptr;
  int old_mode = SetBkMode(dc, TRANSPARENT);
  COLORREF old_color = SetTextColor(dc, to_colorref(colors.text));
  if (icon < 0) {
    wide_draw_text(dc, text, -1, &content, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    // The extent is measured after the font is selected, since the width decides where both the
    // icon and the text go. An empty caption skips this and centres the icon alone.
    SIZE size = {0, 0};
    if (text[0]) wide_text_extent(dc, text, -1, &size);
    UiRect box = ui_rect(&content);
    int icon_x, text_x;
    push_button_content(&box, text[0] ? size.cx : 0, true, &icon_x, &text_x);
    // Icon cells are laid out as 20 pixels high: in a content height of 24 the icon starts 2
    // pixels down.
    int icon_y = content.top + (content.bottom - content.top - 20) / 2;
    draw_strip_icon(theme.button_icons, icon, dc, icon_x, icon_y, (flags & BUTTON_DISABLED) != 0,
                    RGB(200, 200, 200));
    if (text[0]) {
      RECT r = {text_x, content.top, content.right, content.bottom};
      wide_draw_text(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
  }
  SetTextColor(dc, old_color);
  SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);
}

// Paints into a memory bitmap and copies it over in one step, which avoids flicker. A false return
// tells the caller that the item is not ours and still needs painting.
bool draw_owner_button(HWND parent, const DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_BUTTON) return false;
  HWND button = item->hwndItem;
  // Owner-drawn buttons a window paints itself stay its own.
  if (!GetPropA(button, PROP_OURS)) return false;
  int width = item->rcItem.right - item->rcItem.left;
  int height = item->rcItem.bottom - item->rcItem.top;
  // An empty rectangle counts as handled, since there is nothing to paint and no bitmap of that
  // size to create.
  if (width <= 0 || height <= 0) return true;
  HDC dc = CreateCompatibleDC(item->hDC);
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(item->hDC, width, height) : nullptr;
  // Without a bitmap the button is drawn straight into the item's own dc. The rectangle then has
  // to be the item's real one instead of one starting at 0, 0.
  HDC target = bitmap ? dc : item->hDC;
  HGDIOBJ old_bitmap = bitmap ? SelectObject(dc, bitmap) : nullptr;
  RECT r = {0, 0, width, height};
  if (!bitmap) r = item->rcItem;

  // The parent's brush fills the whole rectangle first, because the rounded shape leaves the
  // corners uncovered and they must match the window behind.
  HBRUSH background = (HBRUSH)SendMessageA(parent, WM_CTLCOLORBTN, (WPARAM)target, (LPARAM)button);
  FillRect(target, &r, background ? background : GetSysColorBrush(COLOR_BTNFACE));
  int flags = 0;
  if (item->itemState & ODS_SELECTED) flags |= BUTTON_PRESSED;
  if (item->itemState & ODS_DISABLED) flags |= BUTTON_DISABLED;
  if (item->itemState & ODS_FOCUS) flags |= BUTTON_FOCUSED;
  if (GetPropA(button, PROP_HOT)) flags |= BUTTON_HOT;
  char caption[128];
  wide_get_window_text(button, caption, sizeof caption);
  // create_push_button stores the icon plus 1, so the zero of a button that never had one set,
  // such as a themed dialog button, reads back as -1, no icon.
  int icon = (int)GetWindowLongA(button, GWL_USERDATA) - 1;
  draw_push_button(target, &r, caption, icon, flags, (HFONT)GetPropA(button, PROP_FONT));

  if (bitmap) {
    BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, width, height, dc, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a dc, so the old one goes back in
    // first.
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
  }
  if (dc) DeleteDC(dc);
  return true;
}

// The font handle is only stored, not copied: it must stay valid as long as the button may be
// painted, and destroying the button does not delete it.
void set_button_font(HWND button, HFONT font) {
  if (font) {
    SetPropA(button, PROP_FONT, (HANDLE)font);
  } else {
    RemovePropA(button, PROP_FONT);
  }
  InvalidateRect(button, nullptr, FALSE);
}

// The system reports a leave once per request, so the request is made again each time the pointer
// enters.
static void track_leave(HWND window) {
  TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
  _TrackMouseEvent(&track);
}

// Adds hover tracking to the platform button and passes each message on, so pressing, focus and
// keyboard keep their normal behaviour. The hot property marks that a leave request is already
// pending, so further moves neither ask again nor repaint.
static LRESULT CALLBACK push_button_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (!GetPropA(window, PROP_HOT)) {
        SetPropA(window, PROP_HOT, (HANDLE)1);
        track_leave(window);
        InvalidateRect(window, nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      RemovePropA(window, PROP_HOT);
      InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_LBUTTONDBLCLK:
      // An owner-drawn button reports a quick second click as a double
      // click, which dialogs ignore; it is a click like the first.
      message = WM_LBUTTONDOWN;
      break;
    case WM_DESTROY:
      // Properties set on a window have to be removed before it is gone; this covers those set by
      // this procedure, place_buttons_at, set_button_font and subclass_push_button.
      RemovePropA(window, PROP_HOT);
      RemovePropA(window, PROP_RIGHT);
      RemovePropA(window, PROP_FONT);
      RemovePropA(window, PROP_OURS);
      break;
  }
  return wide_call_window_proc(controls.button_proc, window, message, wparam, lparam);
}

static void subclass_push_button(HWND button) {
  WNDPROC previous = (WNDPROC)wide_get_window_long(button, GWL_WNDPROC);
  if (previous == push_button_proc) return;
  // The first button met supplies the procedure that all later ones are forwarded to, so only
  // windows of the platform Button class may be passed in.
  if (!controls.button_proc) controls.button_proc = previous;
  SetPropA(button, PROP_OURS, (HANDLE)1);
  wide_set_window_long(button, GWL_WNDPROC, (LONG)push_button_proc);
}

HWND create_push_button(HWND parent, int id, const char* caption, int icon, int x, int y, int width, int height) {
  HINSTANCE instance = (HINSTANCE)GetWindowLongA(parent, GWL_HINSTANCE);
  HWND button = wide_create_window(0, "Button", caption ? caption : "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                   x, y, width, height, parent, (HMENU)(INT_PTR)id, instance, nullptr);
  if (!button) return nullptr;
  SendMessageA(button, WM_SETFONT, (WPARAM)theme.font_normal, FALSE);
  // Stored plus 1 so that 0 can mean no icon: cell 0 becomes 1, and -1 becomes 0.
  SetWindowLongA(button, GWL_USERDATA, icon >= 0 ? icon + 1 : 0);
  subclass_push_button(button);
  return button;
}

HWND create_edit(HWND parent, int id, DWORD style, int x, int y, int width, int height) {
  HINSTANCE instance = (HINSTANCE)GetWindowLongA(parent, GWL_HINSTANCE);
  HWND edit = wide_create_window(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, width,
                                 height, parent, (HMENU)(INT_PTR)id, instance, nullptr);
  if (edit) SendMessageA(edit, WM_SETFONT, (WPARAM)theme.font_normal, FALSE);
  return edit;
}

// ---- Tool buttons ------------------------------------------------------------------------------

struct ToolButton {
  // Changed only by tool_button_event; painting reads hot and pressed from it.
  ToolButtonState state;
  int icon;
};

// Fills the background with the parent's brush, adds a rounded plate when hot or pressed, then
// draws the icon, shifted by one pixel while pressed.
static void paint_tool_button(HWND window, ToolButton* tool) {
  OffscreenPaint paint;
  HDC dc = begin_offscreen_paint(window, &paint);
  RECT client = paint.client;
  HWND parent = GetParent(window);
  POINT origin = {0, 0};
  MapWindowPoints(window, parent, &origin, 1);
  HBRUSH brush = parent ? (HBRUSH)SendMessageA(parent, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)window) : nullptr;
  // A gradient or patterned parent brush lines up with the parent's own painting.
  POINT old_origin;
  // Brush patterns start at the dc's origin, here the button's corner. For a button at 40, 10 in
  // its parent the origin becomes -40, -10, which is where the parent's corner lies. The old
  // origin is restored before anything else is drawn.
  SetBrushOrgEx(dc, -origin.x, -origin.y, &old_origin);
  FillRect(dc, &client, brush ? brush : theme.brush_background);
  SetBrushOrgEx(dc, old_origin.x, old_origin.y, nullptr);
  bool pressed = tool->state.pressed;
  if (tool->state.hot || pressed) {
    fill_round_rect(dc, &client, 6, pressed ? RGB(190, 214, 244) : RGB(226, 240, 255), RGB(110, 150, 210));
  }
  int shift = pressed ? 1 : 0;
  draw_strip_icon(theme.button_icons, tool->icon, dc, (client.right - 20) / 2 + shift, (client.bottom - 20) / 2 + shift,
                  !IsWindowEnabled(window), RGB(200, 200, 200));
  end_offscreen_paint(window, &paint);
}

// The order matters. ReleaseCapture sends WM_CAPTURECHANGED back into tool_button_proc at once,
// which is harmless because tool_button_event has already cleared its state. The command goes
// last: the parent's handler may destroy this button, so nothing may touch the window after it.
static void run_tool_actions(HWND window, int actions) {
  if (actions & TOOL_TRACK_LEAVE) track_leave(window);
  if (actions & TOOL_CAPTURE) SetCapture(window);
  if (actions & TOOL_RELEASE) ReleaseCapture();
  if (actions & TOOL_REPAINT) InvalidateRect(window, nullptr, FALSE);
  if (actions & TOOL_COMMAND) {
    int id = GetDlgCtrlID(window);
    SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)window);
  }
}

static bool point_inside(HWND window, LPARAM lparam) {
  RECT client;
  GetClientRect(window, &client);
  // The casts keep the sign: with the mouse captured, a pointer left of or above the button gives
  // negative coordinates, which would otherwise read as large positive ones.
  POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
  return PtInRect(&client, p) != 0;
}

static LRESULT CALLBACK tool_button_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  ToolButton* tool = (ToolButton*)GetWindowLongA(window, GWL_USERDATA);
  switch (message) {
    case WM_NCCREATE: {
      tool = (ToolButton*)mem_alloc((int)sizeof(ToolButton));
      // Refusing WM_NCCREATE makes the window creation fail, so create_tool_button then returns
      // null.
      if (!tool) return FALSE;
      CREATESTRUCTA* create = (CREATESTRUCTA*)lparam;
      tool->icon = (int)(INT_PTR)create->lpCreateParams;
      SetWindowLongA(window, GWL_USERDATA, (LONG)tool);
      break;
    }
    case WM_DESTROY:
      // The shared tooltip outlives every button: a tool left behind for each
      // closed window would pile up for as long as the program runs.
      if (controls.tooltip) {
        // The tooltip finds the entry by the pair of parent and button handle, so both must match
        // what create_tool_button registered.
        TOOLINFOA tool = {};
        tool.cbSize = sizeof tool;
        tool.hwnd = GetParent(window);
        tool.uId = (UINT_PTR)window;
        SendMessageA(controls.tooltip, TTM_DELTOOLA, 0, (LPARAM)&tool);
      }
      break;
    case WM_NCDESTROY:
      // This is the last message the window gets. The pointer is cleared before the memory is
      // freed, and the null check elsewhere covers messages that arrive without a record.
      SetWindowLongA(window, GWL_USERDATA, 0);
      mem_free(tool);
      tool = nullptr;
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased; paint_tool_button fills the whole client area itself,
      // and a separate erase would flicker.
      return 1;
    case WM_PAINT:
      if (tool) {
        paint_tool_button(window, tool);
        return 0;
      }
      break;
    case WM_ENABLE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      if (!tool) break;
      // Taking the capture again while already holding it also sends this message, naming the same
      // window; that is not a loss and must not cancel the press.
      if (message == WM_CAPTURECHANGED && (HWND)lparam == window) return 0;
      int event = message == WM_MOUSEMOVE     ? TOOL_MOUSE_MOVE
                  : message == WM_MOUSELEAVE  ? TOOL_MOUSE_LEAVE
                  : message == WM_LBUTTONDOWN ? TOOL_BUTTON_DOWN
                  : message == WM_LBUTTONUP   ? TOOL_BUTTON_UP
                                              : TOOL_CAPTURE_LOST;
      // These two messages carry no pointer position in lparam, so it must not be decoded as one.
      bool inside = message == WM_CAPTURECHANGED || message == WM_MOUSELEAVE ? false : point_inside(window, lparam);
      run_tool_actions(window, tool_button_event(&tool->state, event, inside));
      return 0;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool register_tool_button_class(HINSTANCE instance) {
  controls.instance = instance;
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = tool_button_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  window_class.hbrBackground = nullptr;
  window_class.lpszClassName = "ZrvTool";
  // A class that is already registered counts as success, so a repeated call does no harm.
  return RegisterClassA(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Creates the tooltip window on first need and hands out the same one afterwards. Null means that
// creation failed, and callers must allow for it.
static HWND shared_tooltip(HINSTANCE instance) {
  if (controls.tooltip || controls.tooltip_failed) return controls.tooltip;
  controls.tooltip = wide_create_window(WS_EX_TOPMOST, TOOLTIPS_CLASSA, "", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                        instance, nullptr);
  // Without a tooltip window the buttons simply have no tips.
  if (!controls.tooltip) controls.tooltip_failed = true;
  return controls.tooltip;
}

HWND create_tool_button(HWND parent, int id, int icon, const char* tooltip, int x, int y, int width, int height) {
  HINSTANCE instance = (HINSTANCE)GetWindowLongA(parent, GWL_HINSTANCE);
  HWND button = wide_create_window(0, "ZrvTool", tooltip ? tooltip : "", WS_CHILD | WS_VISIBLE, x, y, width, height,
                                   parent, (HMENU)(INT_PTR)id, instance, (void*)(INT_PTR)icon);
  // The button is returned even when it gets no tip; only a null button means failure.
  if (!button || !tooltip || !tooltip[0]) return button;
  HWND tip = shared_tooltip(instance);
  if (tip) {
    char text[256];
    text_copy(text, tooltip, sizeof text);
    TOOLINFOA tool = {};
    tool.cbSize = sizeof tool;
    // The first flag says that uId is a window handle, the second lets the tooltip watch that
    // window's mouse messages itself, so no code here has to relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent;
    tool.uId = (UINT_PTR)button;
    tool.hinst = instance;
    tool.lpszText = text;
    wide_send_message(tip, TTM_ADDTOOLA, 0, (LPARAM)&tool);
  }
  return button;
}

// ---- Dialog theming ----------------------------------------------------------------------------

static LRESULT CALLBACK themed_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Read before the WM_NCDESTROY branch removes it, because that last message still has to reach
  // the dialog's own procedure.
  WNDPROC previous = (WNDPROC)GetPropA(dialog, PROP_PREVIOUS);
  // Only buttons marked as ours end here; other owner-drawn items go on to the dialog's own
  // procedure.
  if (message == WM_DRAWITEM && draw_owner_button(dialog, (const DRAWITEMSTRUCT*)lparam)) return TRUE;
  if (message == WM_NCDESTROY) {
    RemovePropA(dialog, PROP_PREVIOUS);
    RemovePropA(dialog, PROP_THEMED);
    if (previous) wide_set_window_long(dialog, GWL_WNDPROC, (LONG)previous);
  }
  if (!previous) return DefWindowProcA(dialog, message, wparam, lparam);
  return wide_call_window_proc(previous, dialog, message, wparam, lparam);
}

static bool class_is(HWND window, const char* name) {
  // Longer class names are cut to 15 characters, which cannot produce a false match as long as the
  // name compared is shorter than that.
  char class_name[16];
  if (GetClassNameA(window, class_name, sizeof class_name) <= 0) return false;
  return text_equal_nocase(class_name, name);
}

static RECT rect_in_parent(HWND window, HWND parent) {
  RECT r;
  GetWindowRect(window, &r);
  // Two points make up the rectangle: both corners go from screen to parent coordinates in one
  // call.
  MapWindowPoints(nullptr, parent, (POINT*)&r, 2);
  return r;
}

// Works in three steps: subclass the dialog so that it paints the buttons, convert and measure
// each direct child, then move the buttons once their rows are computed. The property set first
// makes later calls return at once, so fonts and widths are applied a single time.
void theme_dialog_once(HWND dialog) {
  if (!dialog || GetPropA(dialog, PROP_THEMED)) return;
  SetPropA(dialog, PROP_THEMED, (HANDLE)1);
  WNDPROC previous = (WNDPROC)wide_get_window_long(dialog, GWL_WNDPROC);
  SetPropA(dialog, PROP_PREVIOUS, (HANDLE)previous);
  wide_set_window_long(dialog, GWL_WNDPROC, (LONG)themed_dialog_proc);

  ButtonBox boxes[RECORDED_BUTTON_LIMIT];
  HWND buttons[RECORDED_BUTTON_LIMIT];
  int count = 0;
  int default_id = -1;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (class_is(child, "Static") || class_is(child, "Edit") || class_is(child, "ComboBox")) {
      SendMessageA(child, WM_SETFONT, (WPARAM)theme.font_normal, TRUE);
      continue;
    }
    if (!class_is(child, "Button")) continue;
    LONG style = GetWindowLongA(child, GWL_STYLE);
    // The low four bits of a button's style hold its type. Check boxes, radio buttons and group
    // boxes get the font but are not converted.
    int type = (int)(style & 0xF);
    SendMessageA(child, WM_SETFONT, (WPARAM)theme.font_normal, TRUE);
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) continue;
    bool is_default = type == BS_DEFPUSHBUTTON;
    // Becoming owner-drawn replaces the default-button type, so the id is kept here and given back
    // to the dialog at the end, where Enter relies on it.
    if (is_default) default_id = GetDlgCtrlID(child);
    SetWindowLongA(child, GWL_STYLE, (style & ~0xFL) | BS_OWNERDRAW);
    subclass_push_button(child);
    if (count >= RECORDED_BUTTON_LIMIT) continue;  // themed, but keeps its template place
    RECT r = rect_in_parent(child, dialog);
    int width = r.right - r.left;
    int caption = window_text_width(child, is_default && width >= 31);
    ButtonBox* box = &boxes[count];
    // The tag is the index into buttons, which ties each computed box back to its window.
    box->id = count;
    box->left = r.left, box->top = r.top, box->right = r.right, box->bottom = r.bottom;
    box->needed_width = needed_button_width(width, caption);
    normalize_button_height(box);
    buttons[count++] = child;
  }
  RECT client;
  GetClientRect(dialog, &client);
  reflow_button_rows(boxes, count, client.right - client.left);
  for (int i = 0; i < count; i++) {
    const ButtonBox* box = &boxes[i];
    SetWindowPos(buttons[box->id], nullptr, box->left, box->top, box->right - box->left, box->bottom - box->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(buttons[box->id], nullptr, FALSE);
  }
  if (default_id >= 0) SendMessageA(dialog, DM_SETDEFID, (WPARAM)default_id, 0);
}

// Runs just before a window of this thread is activated, when a dialog's controls normally exist
// already. It passes each call on and returns that result, so it does not block an activation
// itself.
static LRESULT CALLBACK dialog_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = (HWND)wparam;
    if (class_is(window, "#32770") && !GetPropA(window, PROP_THEMED)) {
      bool message_box = false;
      for (HWND child = GetWindow(window, GW_CHILD); child && !message_box; child = GetWindow(child, GW_HWNDNEXT)) {
        // The low five bits are the static's type. One icon among the direct children is enough to
        // leave the dialog alone.
        if (class_is(child, "Static") && (GetWindowLongA(child, GWL_STYLE) & 0x1F) == SS_ICON) message_box = true;
      }
      // Standard message boxes keep their native look.
      if (!message_box && (GetWindowLongA(window, GWL_STYLE) & (WS_CAPTION | WS_BORDER))) theme_dialog_once(window);
    }
  }
  return CallNextHookEx(controls.dialog_hook, code, wparam, lparam);
}

void install_dialog_hook() {
  if (controls.dialog_hook) return;
  // Limited to the calling thread, which is why no module handle is needed; dialogs of other
  // threads are not themed.
  controls.dialog_hook = SetWindowsHookExA(WH_CBT, dialog_hook_proc, nullptr, GetCurrentThreadId());
}

// ---- Placement ---------------------------------------------------------------------------------

static bool is_push_button(HWND window) {
  if (!class_is(window, "Button")) return false;
  int type = (int)(GetWindowLongA(window, GWL_STYLE) & 0xF);
  // Owner-drawn counts too, because create_push_button and theme_dialog_once both give their
  // buttons that type.
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

// The first call records each right-hand button's distance from the right edge and later calls
// reuse it, so the first must come while the client still has the width the buttons were laid out
// for. With a client of 400, a button at 310 to 390 gets anchor 11; at 500 it moves to 410 to 490,
// still 10 from the edge.
void place_buttons_at(HWND dialog, int y) {
  RECT client;
  GetClientRect(dialog, &client);
  int half = (client.right - client.left) / 2;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // Check boxes and radio buttons stay where the dialog put them.
    if (!is_push_button(child)) continue;
    RECT r = rect_in_parent(child, dialog);
    if (!GetPropA(child, PROP_RIGHT)) {
      int anchor = right_anchor_for(client.right, half * 2, r.left, r.right);
      if (anchor > 0) SetPropA(child, PROP_RIGHT, (HANDLE)(INT_PTR)anchor);
    }
    int anchor = (int)(INT_PTR)GetPropA(child, PROP_RIGHT);
    int width = r.right - r.left;
    int left = anchored_left(client.right, anchor, r.left, width);
    SetWindowPos(child, nullptr, left, y, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

RECT desktop_work_area() {
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    work.left = 0;
    work.top = 0;
    work.right = GetSystemMetrics(SM_CXSCREEN);
    work.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  return work;
}

void center_window(HWND window, HWND owner) {
  RECT work = desktop_work_area();
  RECT reference = work;
  // A minimised window reports a position off the screen, so the work area serves as the reference
  // instead.
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &reference);
  RECT own;
  GetWindowRect(window, &own);
  UiRect ref = ui_rect(&reference), area = ui_rect(&work);
  int x, y;
  center_in(&ref, &area, own.right - own.left, own.bottom - own.top, &x, &y);
  // The zero size is ignored because of SWP_NOSIZE; only the position changes.
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
