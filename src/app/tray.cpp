// The tray icon and the main window's caption, with the theme's tray icons.
// Where the theme has none (its status strip did not load) a coloured dot per
// status and a small envelope are drawn here, so the icon is never blank.
#include <windows.h>
#include <shellapi.h>

#include "app/shell.h"
#include "app/title_seam.h"
#include "app/tray_rules.h"
#include "app/tray_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/wide_binding.h"
#include "mainwindow/main_window.h"
#include "platform/platform.h"
#include "protocol/session.h"
#include "ui/theme.h"

// TRAY_ICON_MESSAGE is -1 and cannot index an array, so the envelope gets the slot after the eight
// statuses.
static const int TRAY_ICON_MESSAGE_SLOT = 8;

// Icons are drawn at first need and then kept; added records whether the shell accepted the icon,
// which decides between adding and modifying.
struct TrayState {
  bool added;
  HICON icons[9];  // status icons 0-7, then the unread-message icon
};
static TrayState tray;

bool tray_is_shown() { return tray.added; }

static COLORREF icon_colour(int choice) {
  static const COLORREF colours[8] = {
      RGB(52, 168, 60),   RGB(40, 200, 120), RGB(240, 190, 30),  RGB(230, 130, 30),
      RGB(220, 80, 40),   RGB(200, 30, 30),  RGB(120, 140, 170), RGB(150, 150, 150),
  };
  // Slot 8, the envelope, falls outside the table and gets the yellow.
  return choice >= 0 && choice < 8 ? colours[choice] : RGB(250, 200, 40);
}

// A 16x16 icon: a shaded dot for a status, a small envelope for messages.
static HICON make_icon(int choice) {
  const int size = 16;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  // A negative height stores the rows from the top down, so y * size + x addresses the pixel
  // directly.
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour || !bits) return nullptr;
  BYTE mask_bits[size * 2] = {};  // 1 bpp, rows of 16 bits: 1 = transparent
  DWORD* pixels = (DWORD*)bits;
  COLORREF base = icon_colour(choice);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      bool inside;
      int shade = 0;
      if (choice == TRAY_ICON_MESSAGE_SLOT) {
        bool edge = x == 1 || x == 14 || y == 3 || y == 12;
        inside = x >= 1 && x <= 14 && y >= 3 && y <= 12;
        // The two fold lines fall from the upper corners and meet at x 7 and 8, y 6.
        bool fold = inside && (y - 3 == x / 2 - 0 || y - 3 == (15 - x) / 2);
        shade = edge || fold ? -90 : 0;
      } else {
        // Doubled coordinates put the centre between pixels 7 and 8 without fractions: these give
        // -1 and 1. The limit of 13 is thus a radius of 6.5 pixels.
        int dx = 2 * x - 15, dy = 2 * y - 15;
        int d = dx * dx + dy * dy;
        inside = d <= 13 * 13;
        // A dark rim, a light patch at the upper left, and the plain colour elsewhere.
        shade = d > 11 * 11 ? -70 : (dx + dy < -8 ? 50 : 0);
      }
      if (!inside) {
        pixels[y * size + x] = 0;
        // Each row takes two bytes, leftmost pixel in the high bit: x 10, y 3 sets bit 0x20 of
        // byte 7.
        mask_bits[y * 2 + x / 8] |= (BYTE)(0x80 >> (x % 8));
        continue;
      }
      int r = GetRValue(base) + shade, g = GetGValue(base) + shade, b = GetBValue(base) + shade;
      // Shading can leave the byte range: 240 + 50 becomes 255, and 30 - 70 becomes 0.
      r = r < 0 ? 0 : r > 255 ? 255 : r;
      g = g < 0 ? 0 : g > 255 ? 255 : g;
      b = b < 0 ? 0 : b > 255 ? 255 : b;
      // The bitmap wants blue in the low byte while a COLORREF has red there, so the parts are
      // packed anew.
      pixels[y * size + x] = 0xFF000000u | ((DWORD)r << 16) | ((DWORD)g << 8) | (DWORD)b;
    }
  }
  HBITMAP mask = CreateBitmap(size, size, 1, 1, mask_bits);
  ICONINFO icon_info = {TRUE, 0, 0, mask, colour};
  HICON icon = CreateIconIndirect(&icon_info);
  // CreateIconIndirect copies both bitmaps, so these must be freed here.
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

// The theme's icon is looked up on each call and wins over a drawn one. An unknown choice becomes
// 7, offline, and a failed drawing is tried again next time.
static HICON icon_for(int choice) {
  int slot = choice == TRAY_ICON_MESSAGE ? TRAY_ICON_MESSAGE_SLOT : choice;
  if (slot < 0 || slot > TRAY_ICON_MESSAGE_SLOT) slot = 7;
  HICON themed = slot == TRAY_ICON_MESSAGE_SLOT ? theme.message_icon : theme.tray_status_icons[slot];
  if (themed) return themed;
  if (!tray.icons[slot]) tray.icons[slot] = make_icon(slot);
  return tray.icons[slot];
}

static TrayConnection connection_now() {
  if (session.state == Online) return TRAY_SIGNED_IN;
  if (session.state == Offline) return TRAY_OFFLINE;
  return TRAY_CONNECTING;
}

// The first, 88-byte form of the record, which every version of the shell
// takes; the wide layer converts the tip.
static bool notify(DWORD action, HICON icon, const char* tip) {
  if (!shell.main_window) return false;
  NOTIFYICONDATAA data = {};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = shell.main_window;
  // The window and this number together identify the icon, so tray_remove must use the same pair.
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = MSG_TRAY;
  data.hIcon = icon;
  // The first form of the record has room for 64 bytes of tip, terminator included.
  text_copy(data.szTip, tip, 64);
  return wide_shell_notify_icon(action, &data) != FALSE;
}

void tray_update() {
  TrayFacts facts = {};
  facts.own_uin = session.own_uin;
  facts.connection = connection_now();
  facts.own_status = session.own_status;
  facts.status_name = status_display_name(session.own_status);
  facts.unread = conversations.total_unread;
  facts.blink_on = main_window_blink_on();
  facts.notifications = 0;  // the service counters join here with the services module
  facts.tick = GetTickCount();
  char tip[TRAY_TIP_SIZE];
  tray_tooltip(&facts, tip, sizeof tip);
  HICON icon = icon_for(tray_icon_choice(&facts));
  if (!tray.added) {
    // A failed add leaves added false, so the next update tries to add again instead of modifying
    // an icon that is not there.
    tray.added = notify(NIM_ADD, icon, tip);
  } else {
    notify(NIM_MODIFY, icon, tip);
  }
}

void tray_remove() {
  if (shell.main_window) {
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = shell.main_window;
    data.uID = 1;
    wide_shell_notify_icon(NIM_DELETE, &data);
  }
  tray.added = false;
}

// Once the shell has lost its icons a modify would find nothing; clearing added makes tray_update
// add the icon again.
void tray_recreate() {
  tray.added = false;
  tray_update();
}

void update_title() {
  if (shell.main_window) {
    char title[256];
    main_window_title(session.own_uin, session.own_nick, title, sizeof title);
    wide_set_window_text(shell.main_window, title);
    HICON icon = icon_for(main_window_icon_choice(connection_now(), session.own_status));
    // WM_SETICON does not hand over ownership: the icon still belongs to the theme or to the
    // tray's cache.
    SendMessageA(shell.main_window, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    SendMessageA(shell.main_window, WM_SETICON, ICON_BIG, (LPARAM)icon);
    InvalidateRect(shell.main_window, nullptr, FALSE);
  }
  // Runs without a main window too, though notify then does nothing.
  tray_update();
}
