#include "mainwindow/main_window.h"

#include "app/link_actions.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/startup_rules.h"
#include "app/title_seam.h"
#include "app/tray_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "protocol/session.h"
#include "signin/signin_window_seam.h"

struct MainWindowState {
  int blink_phase;
  char notice[320];
};
static MainWindowState main_state;

enum { TIMER_SECOND = 1, TIMER_BLINK = 2 };
enum { MENU_SHOW = 1, MENU_EXIT = 2 };

bool main_window_blink_on() { return main_state.blink_phase != 0; }

void set_main_window_notice(const char* text) {
  text_copy(main_state.notice, text ? text : "", sizeof main_state.notice);
  if (shell.main_window) InvalidateRect(shell.main_window, nullptr, FALSE);
}

// Every save first takes the window's place while it is visible and not minimised.
static void save_window_place(Settings* s) {
  HWND window = shell.main_window;
  if (!window || !IsWindowVisible(window) || IsIconic(window)) return;
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  s->cl_x = r.left;
  s->cl_y = r.top;
  s->cl_w = r.right - r.left;
  s->cl_h = r.bottom - r.top;
}

void show_main_window(bool show) {
  HWND window = shell.main_window;
  if (!window) return;
  if (!show) {
    ShowWindow(window, SW_HIDE);
    return;
  }
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  BringWindowToTop(window);
  SetForegroundWindow(window);
}

static void draw_line(HDC dc, const char* text, RECT* r, COLORREF colour) {
  SetTextColor(dc, colour);
  wide_draw_text(dc, text, -1, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
  r->top += 20;
}

static void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH back = CreateSolidBrush(RGB(238, 243, 250));
  FillRect(dc, &client, back);
  DeleteObject(back);
  RECT header = {0, 0, client.right, 30};
  HBRUSH band = CreateSolidBrush(RGB(214, 223, 236));
  FillRect(dc, &header, band);
  DeleteObject(band);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  RECT r = {10, 8, client.right - 10, client.bottom - 10};
  draw_line(dc, "Zorvi", &r, RGB(40, 64, 104));
  r.top += 6;
  char line[300];
  if (session.own_uin) {
    utf8_to_local(line, sizeof line, session.own_nick);
    draw_line(dc, line, &r, RGB(18, 44, 96));
    int_to_text(session.own_uin, line, sizeof line);
    draw_line(dc, line, &r, RGB(50, 66, 96));
  }
  const char* state = session.state == Online    ? status_display_name(session.own_status)
                      : session.state == Offline ? tr("Offline", "Не в сети")
                                                 : tr("Connecting...", "Подключение...");
  draw_line(dc, state, &r, RGB(24, 40, 70));
  if (main_state.notice[0]) {
    r.top += 6;
    draw_line(dc, main_state.notice, &r, RGB(150, 40, 30));
  }
  SelectObject(dc, old_font);
  EndPaint(window, &ps);
}

static void append_item(HMENU menu, UINT id, const char* text) { wide_append_menu(menu, MF_STRING, id, text); }

// The tray and main menus proper arrive with the menus; until then the two
// commands a user cannot do without.
static void show_small_menu(HWND window) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  append_item(menu, MENU_SHOW, tr("Show Zorvi", "Показать Zorvi"));
  append_item(menu, MENU_EXIT, tr("Exit", "Выход"));
  POINT at;
  GetCursorPos(&at);
  SetForegroundWindow(window);
  UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
  DestroyMenu(menu);
  PostMessageA(window, WM_NULL, 0, 0);
  if (chosen == MENU_SHOW) show_main_window(true);
  if (chosen == MENU_EXIT) quit_program();
}

static void on_tray(HWND window, UINT mouse) {
  if (mouse == WM_RBUTTONUP) {
    show_small_menu(window);
  } else if (mouse == WM_LBUTTONUP || mouse == WM_LBUTTONDBLCLK) {
    if (conversations.total_unread > 0) {
      open_first_unread();
    } else if (!is_online() && sign_in_window_exists()) {
      show_sign_in(nullptr);
    } else if (mouse == WM_LBUTTONUP) {
      bool in_front = IsWindowVisible(window) && !IsIconic(window) && GetForegroundWindow() == window;
      show_main_window(!in_front);
    }
  }
}

static void on_handover(const COPYDATASTRUCT* data) {
  if (!data || data->dwData != 1) return;
  char text[HANDOVER_TEXT_SIZE];
  receive_handover(data->lpData, (int)data->cbData, text, sizeof text);
  if (text_compare_n(text, "zorvi:", 6) == 0) {
    handle_zorvi_link(text);
  } else if (is_online()) {
    show_main_window(true);
  } else {
    show_sign_in(nullptr);
  }
}

static void on_second_timer() {
  session_tick();
  conversations_tick();
  if (session.state != Online && session.state != Offline) {
    tray_update();
    InvalidateRect(shell.main_window, nullptr, FALSE);
  }
}

static void on_blink_timer() {
  if (conversations.total_unread > 0) {
    main_state.blink_phase ^= 1;
    tray_update();
  } else if (main_state.blink_phase) {
    main_state.blink_phase = 0;
    tray_update();
  }
}

static LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= MSG_CONNECTED && message <= MSG_TRANSPORT_FAILED &&
      on_network_message(message, (msg_wparam)wparam, (msg_lparam)lparam)) {
    return 0;
  }
  if (shell.taskbar_created && message == shell.taskbar_created) {
    tray_recreate();
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      SetTimer(window, TIMER_SECOND, 1000, nullptr);
      SetTimer(window, TIMER_BLINK, 500, nullptr);
      return 0;
    case WM_TIMER:
      if (wparam == TIMER_SECOND) on_second_timer();
      if (wparam == TIMER_BLINK) on_blink_timer();
      return 0;
    case MSG_TRAY:
      on_tray(window, LOWORD(lparam));
      return 0;
    case MSG_COMMAND:
      if (wparam == 1) run_pending_actions();
      if (wparam == 3) run_stored_link();
      return 0;
    case WM_COPYDATA:
      on_handover((const COPYDATASTRUCT*)lparam);
      return TRUE;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST: {
      POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
      ScreenToClient(window, &at);
      return at.y < 30 ? HTCAPTION : HTCLIENT;
    }
    case WM_RBUTTONUP:
      show_small_menu(window);
      return 0;
    case WM_CLOSE:
      save_settings();
      show_main_window(false);
      return 0;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE:
          show_main_window(false);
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
      if (wparam) {
        save_settings();
        if (session.state != Offline) sign_out();
      }
      return 0;
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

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
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    work.left = 0;
    work.top = 0;
    work.right = GetSystemMetrics(SM_CXSCREEN);
    work.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  ScreenRect area = {work.left, work.top, work.right, work.bottom};
  WindowPlace place = place_main_window(settings.cl_x, settings.cl_y, settings.cl_w, settings.cl_h, area);
  DWORD ex_style = WS_EX_APPWINDOW | (settings.on_top ? WS_EX_TOPMOST : 0);
  DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  HWND window = wide_create_window(ex_style, "ZrvMain", "Zorvi", style, place.x, place.y, place.width,
                                  place.height, nullptr, nullptr, instance, nullptr);
  settings_add_save_hook(save_window_place);
  return window;
}
