/*
 * Shows and runs the sign-in window, an ordinary window with child controls and with links and a
 * message panel that it paints itself. show_sign_in creates it on demand and can be called again
 * with a new message. connect checks the input, clears the previous account's data if the account
 * changes, saves the settings and starts the session. close_sign_in remembers the accepted login,
 * which the next connect compares against, and destroys the window. The functions share g_signin,
 * which outlives the window, and the global settings and session.
 */
#include "signin/signin_window.h"

#include <cstdio>

#include "app/settings.h"
#include "app/shell.h"
#include "chat/conversation_window_seam.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "mainwindow/main_window.h"
#include "protocol/session.h"
#include "signin/connection_dialog.h"
#include "signin/signin_rules.h"
#include "signin/signin_window_seam.h"
#include "ui/controls.h"
#include "ui/theme.h"

// on_link tests show_registration before calling it, so the registration link does nothing while
// that is null.
SignInActions sign_in_actions;

namespace {

// These ids arrive in WM_COMMAND next to IDOK (1) and IDCANCEL (2), which the dialog keyboard
// handling sends, so they must stay clear of those two.
enum { ID_LOGIN = 10, ID_PASSWORD = 11, ID_SAVE = 12, ID_AUTO = 13, ID_STATUS = 14, ID_CONNECT = 15 };
// These values index SignInState::hot, and LINK_COUNT sizes it, so it has to stay last.
enum { LINK_REGISTER = 0, LINK_SETTINGS = 1, LINK_FORGOT = 2, LINK_COUNT = 3 };
const int ClientWidth = 300;
const int ClientHeight = 454;
const COLORREF Background = RGB(240, 246, 253);
const COLORREF LabelColor = RGB(30, 50, 90);
const char* const ProductVersion = "1.7.1";

// There is one window at a time. WM_DESTROY clears the handles of the window and its controls; the
// brush, the message, the accepted login and filter_added stay for the next window.
struct SignInState {
  HWND window;
  HWND login, password, save, automatic, status, connect;
  HBRUSH background;
  char message[SignInMessageSize];
  // Client coordinates, written by each paint. Before the first one they are empty rectangles, in
  // which PtInRect finds no point.
  RECT hot[LINK_COUNT];
  // The login the server last accepted in this run: a different one typed
  // later changes the account.
  char signed_in_login[SignInLoginSize];
  // The keyboard filter is added once and kept, so a window created later must not add it again.
  bool filter_added;
};
SignInState g_signin;

// g_signin.window must be set before this is called, as it becomes the parent. For a child window
// the menu argument carries the control id.
HWND make_control(const char* cls, const char* text, DWORD style, DWORD ex_style, int id, int x, int y, int w, int h,
                  HFONT font) {
  HWND control = wide_create_window(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_signin.window,
                                    (HMENU)(INT_PTR)id, shell.instance, nullptr);
  if (control) SendMessageA(control, WM_SETFONT, (WPARAM)font, FALSE);
  return control;
}

// The order of creation is also the order in which Tab visits the controls: login, password, the
// two check boxes, then the status list.
void create_controls() {
  SignInState& s = g_signin;
  s.login = make_control("EDIT", settings.login, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, ID_LOGIN, 24, 130, 252,
                         22, theme.font_large_bold);
  SendMessageA(s.login, EM_LIMITTEXT, 120, 0);
  s.password = make_control("EDIT", settings.save_password ? settings.password : "",
                            WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE, ID_PASSWORD, 24, 180, 252, 22,
                            theme.font_large_bold);
  SendMessageA(s.password, EM_LIMITTEXT, 64, 0);
  s.save = make_control("BUTTON", tr("Remember password", "Запомнить пароль"), WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                        ID_SAVE, 24, 212, 252, 18, theme.font_normal);
  SendMessageA(s.save, BM_SETCHECK, settings.save_password ? BST_CHECKED : BST_UNCHECKED, 0);
  s.automatic = make_control("BUTTON", tr("Sign in automatically", "Входить автоматически"),
                             WS_TABSTOP | BS_AUTOCHECKBOX, 0, ID_AUTO, 24, 232, 252, 18, theme.font_normal);
  SendMessageA(s.automatic, BM_SETCHECK, settings.auto_login ? BST_CHECKED : BST_UNCHECKED, 0);
  // For a drop-down list the height, 200 here, includes the opened list; the closed control takes
  // its height from the font.
  s.status = make_control("COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, ID_STATUS, 120, 260, 156,
                          200, theme.font_normal);
  for (int i = 0; i < SignInStatusCount; i++) wide_send_message(s.status, CB_ADDSTRING, 0, (LPARAM)sign_in_list_label(i));
  wide_send_message(s.status, CB_SETCURSEL, (WPARAM)sign_in_list_entry(session.wanted_status), 0);
  s.connect = create_push_button(s.window, ID_CONNECT, tr("Connect", "Подключиться"), -1, 24, 298, 252, 30);
}

// Null clears the message. The text is painted rather than held by a control, so the window has to
// be invalidated for it to appear, and the window must exist by then.
void set_message(const char* text) {
  text_copy(g_signin.message, text ? text : "", sizeof g_signin.message);
  InvalidateRect(g_signin.window, nullptr, FALSE);
}

void draw_label(HDC dc, const char* text, int x, int y) { wide_text_out(dc, x, y, text, text_length(text)); }

// A link in font_underline; its hot area is `hot_width` pixels from the
// left (or from the right when right-aligned).
void draw_link(HDC dc, const char* text, RECT box, bool right, int hot_width, RECT* hot) {
  wide_draw_text(dc, text, -1, &box, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | (right ? DT_RIGHT : DT_LEFT));
  *hot = box;
  // For the Settings link the box ends at 276 and the width is 70, so clicks count from x 206 up
  // to 276.
  if (right) hot->left = box.right - hot_width;
  else hot->right = box.left + hot_width;
}

void paint(HWND window) {
  OffscreenPaint state;
  HDC dc = begin_offscreen_paint(window, &state);
  RECT all = {0, 0, ClientWidth, ClientHeight};
  // The background covers the real client area even where that is larger than the designed size.
  if (state.client.right > all.right) all.right = state.client.right;
  if (state.client.bottom > all.bottom) all.bottom = state.client.bottom;
  fill_solid(dc, &all, Background);
  if (theme.logo_picture) blit_picture(dc, 0, 0, theme.logo_picture);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, theme.font_normal);
  SetTextColor(dc, LabelColor);
  draw_label(dc, tr("Zorvi number (UIN) or e-mail:", "Номер Zorvi (UIN) или e-mail:"), 24, 114);
  draw_label(dc, tr("Password:", "Пароль:"), 24, 164);
  draw_label(dc, tr("Status on sign-in:", "Статус при входе:"), 24, 264);

  SelectObject(dc, theme.font_underline);
  SetTextColor(dc, theme.color_accent);
  draw_link(dc, tr("Get an Zorvi number", "Получить номер Zorvi"), RECT{24, 338, 276, 354}, false, 140,
            &g_signin.hot[LINK_REGISTER]);
  // This shares its row with the registration link. The hot areas run from 24 to 164 and from 206
  // to 276, so they do not overlap.
  draw_link(dc, tr("Settings", "Настройки"), RECT{24, 338, 276, 354}, true, 70, &g_signin.hot[LINK_SETTINGS]);
  draw_link(dc, tr("Forgot password?", "Забыли пароль?"), RECT{24, 358, 276, 374}, false, 100,
            &g_signin.hot[LINK_FORGOT]);

  if (g_signin.message[0]) {
    RECT box = {16, 382, 284, 424};
    fill_round_rect(dc, &box, 8, RGB(255, 248, 225), RGB(230, 190, 110));
    RECT inside = {box.left + 8, box.top + 4, box.right - 8, box.bottom - 4};
    SelectObject(dc, theme.font_normal);
    SetTextColor(dc, RGB(150, 60, 0));
    // Centred vertically too: measure the wrapped text first.
    RECT measured = inside;
    // DT_CALCRECT draws nothing and sets the bottom of `measured` to the wrapped height. The
    // inside is 34 pixels high, so a text of 20 moves down by 7; one that is too tall starts at
    // the top and is clipped.
    wide_draw_text(dc, g_signin.message, -1, &measured, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    int height = measured.bottom - measured.top;
    if (height < inside.bottom - inside.top) inside.top += (inside.bottom - inside.top - height) / 2;
    wide_draw_text(dc, g_signin.message, -1, &inside, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }

  SelectObject(dc, theme.font_small);
  SetTextColor(dc, theme.color_grey);
  char footer[200];
  snprintf(footer, sizeof footer, "Zorvi %s · %s", ProductVersion, product_site_host());
  RECT line = {0, 432, ClientWidth, 448};
  wide_draw_text(dc, footer, -1, &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  // A theme font must not stay selected in a device context that is about to be given up.
  SelectObject(dc, old_font);
  end_offscreen_paint(window, &state);
}

int hot_link_at(int x, int y) {
  POINT at = {x, y};
  for (int i = 0; i < LINK_COUNT; i++)
    if (PtInRect(&g_signin.hot[i], at)) return i;
  return -1;
}

void open_recovery_page() {
  char login[SignInLoginSize] = "";
  // The login is used as typed, without check_sign_in: an empty one or an e-mail address opens the
  // page without a number.
  wide_get_window_text(g_signin.login, login, sizeof login);
  char address[300];
  recovery_address(product_site_host(), login, address, sizeof address);
  open_link(address);
}

void on_link(int link) {
  switch (link) {
    case LINK_REGISTER:
      if (sign_in_actions.show_registration) sign_in_actions.show_registration(g_signin.window);
      break;
    case LINK_SETTINGS: show_connection_settings(g_signin.window); break;
    case LINK_FORGOT: open_recovery_page(); break;
  }
}

// The order of the steps matters. Nothing is stored before the check has passed, the old account's
// data goes before the new login is saved, and a session that is still running ends before the new
// one starts.
void connect() {
  SignInState& s = g_signin;
  char login[SignInLoginSize] = "";
  char password[SignInPasswordSize] = "";
  wide_get_window_text(s.login, login, sizeof login);
  wide_get_window_text(s.password, password, sizeof password);
  SignInCheck check = check_sign_in(login, password);
  if (check != SignInReady) {
    // The password buffer on the stack is cleared on both ways out, here and after it has been
    // copied to the settings.
    mem_fill(password, 0, sizeof password);
    set_message(sign_in_check_text(check));
    SetFocus(check == SignInNoLogin ? s.login : s.password);
    return;
  }
  // Before the first sign-in of the run own_uin is 0, so this is skipped. Afterwards both the
  // login used then and the account's number count as the same account.
  if (sign_in_account_changed(login, s.signed_in_login, session.own_uin)) {
    // The windows first: a conversation window still open would show a
    // contact whose record is about to be freed.
    close_all_conversation_windows();
    clear_roster();
    rebuild_rows();
    // With 0 the run counts as having no account: closing the window before the new sign-in
    // succeeds then quits instead of hiding, and another attempt does not clear the roster a
    // second time.
    session.own_uin = 0;
    s.signed_in_login[0] = 0;
  }
  text_copy(settings.login, login, sizeof settings.login);
  text_copy(settings.password, password, sizeof settings.password);
  mem_fill(password, 0, sizeof password);
  settings.save_password = SendMessageA(s.save, BM_GETCHECK, 0, 0) == BST_CHECKED;
  settings.auto_login = SendMessageA(s.automatic, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // With no selection CB_GETCURSEL gives -1, which is outside the list and becomes status 0.
  int32_t status = sign_in_list_status((int)SendMessageA(s.status, CB_GETCURSEL, 0, 0));
  session.wanted_status = status;
  settings.status = status;
  save_settings();
  set_message(tr("Connecting to the server...", "Подключение к серверу..."));
  // The button stays disabled until show_sign_in enables it again.
  EnableWindow(s.connect, FALSE);
  // Paints the new message at once; otherwise WM_PAINT would have to wait until the calls below
  // have returned to the message loop.
  UpdateWindow(s.window);
  // A session still retrying with the previous input ends first.
  if (session.state != Offline) sign_out();
  start_session();
}

void on_close() {
  switch (sign_in_close_action(session.state != Offline, session.own_uin != 0)) {
    // The window is kept with its contents, and the next show_sign_in brings the same one back.
    case SignInCloseHide: ShowWindow(g_signin.window, SW_HIDE); break;
    case SignInCloseSignOutQuit:
      sign_out();
      quit_program();
      break;
    case SignInCloseQuit: quit_program(); break;
  }
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: paint(window); return 0;
    // Reports the background as erased. paint fills the whole client area through an offscreen
    // buffer, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    // The check boxes ask for their colours this way. The brush returned must stay valid after the
    // call, so it is the one kept in g_signin and not one made here.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetTextColor((HDC)wparam, LabelColor);
      SetBkColor((HDC)wparam, Background);
      return (LRESULT)g_signin.background;
    case WM_DRAWITEM:
      if (draw_owner_button(window, (const DRAWITEMSTRUCT*)lparam)) return TRUE;
      break;
    // The dialog keyboard handling asks for the default button with this message; the answer makes
    // Enter press Connect.
    case DM_GETDEFID: return MAKELONG(ID_CONNECT, DC_HASDEFID);
    case WM_COMMAND:
      // BN_CLICKED is 0, and a command sent by the keyboard as IDOK carries 0 there too, so both
      // ways pass the same test.
      if ((LOWORD(wparam) == ID_CONNECT || LOWORD(wparam) == IDOK) && HIWORD(wparam) == BN_CLICKED) {
        // A disabled button marks an attempt under way, so no second one starts, whichever id the
        // command came with.
        if (IsWindowEnabled(g_signin.connect)) connect();
        return 0;
      }
      if (LOWORD(wparam) == IDCANCEL) return 0;  // Esc does not close the window
      break;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        POINT at;
        // WM_SETCURSOR carries no position, so the cursor is asked for its own. Returning TRUE
        // below keeps DefWindowProcA from setting the class arrow again.
        GetCursorPos(&at);
        ScreenToClient(window, &at);
        if (hot_link_at(at.x, at.y) >= 0) {
          SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649)));  // the hand
          return TRUE;
        }
      }
      break;
    case WM_LBUTTONDOWN: {
      // Mouse coordinates are signed 16-bit values; without the casts a negative one would become
      // a large positive number.
      int link = hot_link_at((short)LOWORD(lparam), (short)HIWORD(lparam));
      if (link >= 0) on_link(link);
      return 0;
    }
    case WM_CLOSE: on_close(); return 0;
    case WM_DESTROY:
      // Clearing the handles here covers every way the window can be destroyed. show_sign_in then
      // knows that it must create a new one, and the controls have gone with their parent.
      g_signin.window = nullptr;
      g_signin.login = g_signin.password = g_signin.save = g_signin.automatic = g_signin.status = g_signin.connect =
          nullptr;
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

bool register_class() {
  // Remembers success only, so a failed registration is tried again the next time a window is
  // created.
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = shell.instance;
  wc.hIcon = theme.app_icon_large;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "ZrvLogin";
  registered = RegisterClassA(&wc) != 0;
  return registered;
}

// Tab, Shift+Tab and Enter move and press as in a dialog.
bool keyboard_filter(MSG* message) {
  // True means that the message has been handled and must not be dispatched again. Messages for
  // other windows are turned away, so their keys keep working as usual.
  HWND window = g_signin.window;
  if (!window || (message->hwnd != window && !IsChild(window, message->hwnd))) return false;
  return wide_is_dialog_message(window, message) != 0;
}

bool create_window() {
  if (!register_class()) return false;
  // Created once and reused by later windows, since WM_DESTROY leaves it in place.
  if (!g_signin.background) g_signin.background = CreateSolidBrush(Background);
  RECT frame = {0, 0, ClientWidth, ClientHeight};
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  DWORD ex_style = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
  // Grows the client rectangle to the size of the whole window. Left and top become negative,
  // which is why the width and height below are differences.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  g_signin.window = wide_create_window(ex_style, "ZrvLogin", tr("Zorvi - sign in", "Zorvi - вход"), style, 0, 0,
                                       frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                       shell.instance, nullptr);
  if (!g_signin.window) return false;
  SendMessageA(g_signin.window, WM_SETICON, ICON_SMALL, (LPARAM)theme.app_icon_small);
  SendMessageA(g_signin.window, WM_SETICON, ICON_BIG, (LPARAM)theme.app_icon_large);
  create_controls();
  center_window(g_signin.window, nullptr);
  if (!g_signin.filter_added) {
    add_message_filter(keyboard_filter);
    g_signin.filter_added = true;
  }
  return true;
}

}  // namespace

HWND sign_in_window() { return g_signin.window; }

void show_sign_in(const char* message) {
  // Written directly and not through set_message, because there may be no window to invalidate
  // yet.
  text_copy(g_signin.message, message ? message : "", sizeof g_signin.message);
  if (!g_signin.window && !create_window()) return;
  SignInState& s = g_signin;
  // Undoes the disabling in connect, so that each time the window is shown a new attempt can be
  // made.
  EnableWindow(s.connect, TRUE);
  // An empty saved login does not overwrite what the user has already typed.
  if (settings.login[0]) wide_set_window_text(s.login, settings.login);
  InvalidateRect(s.window, nullptr, FALSE);
  // SW_SHOW would leave a minimised window minimised.
  ShowWindow(s.window, IsIconic(s.window) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(s.window);
  // The focus goes to the first thing still missing: the login, then the password. With both
  // present it goes to Connect, so that Enter is enough.
  bool has_password = wide_get_window_text_length(s.password) > 0;
  if (settings.login[0] && has_password) SetFocus(s.connect);
  else if (settings.login[0]) SetFocus(s.password);
  else SetFocus(s.login);
}

void close_sign_in() {
  // Stored before the test for a window, because a sign-in without one must be remembered too: the
  // next connect compares the typed login with it.
  text_copy(g_signin.signed_in_login, session.login, sizeof g_signin.signed_in_login);
  if (!g_signin.window) return;  // signed in by itself: whatever shows stays as it is
  // WM_DESTROY is handled inside this call, so g_signin.window is already null when the main
  // window is shown.
  DestroyWindow(g_signin.window);
  show_main_window(true);
}

bool sign_in_window_exists() { return g_signin.window != nullptr; }
