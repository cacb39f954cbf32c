#include "ui/popup_menu.h"

#include "foundation/text.h"
#include "foundation/wide_binding.h"
#include "ui/theme.h"

struct PopupMenuState {
  HWND owner;        // tracking_owner: the window whose procedure answers for our items
  WNDPROC previous;  // its own procedure while a menu is tracked
  HHOOK filter;      // watches the open menu's own message loop
  unsigned typed;    // the character last typed into the open menu, in UTF-16; 0 none
};
static PopupMenuState popup;

// The label also as the item's own text, which the platform keeps beside the
// owner-drawn record: screen readers read it. Only where the item-text field
// exists apart from the record (the wide, newer systems); elsewhere the item
// simply has none, as before.
static void give_item_text(HMENU menu, const MenuItemRecord* record) {
  typedef BOOL(WINAPI * SetMenuItemInfoWFn)(HMENU, UINT, BOOL, LPCMENUITEMINFOW);
  static SetMenuItemInfoWFn set_info;
  static bool looked;
  if (!wide_enabled || record->label[0] == 0) return;
  if (!looked) {
    looked = true;
    HMODULE user32 = GetModuleHandleA("user32.dll");
    set_info = user32 ? (SetMenuItemInfoWFn)(void*)GetProcAddress(user32, "SetMenuItemInfoW") : nullptr;
  }
  int position = GetMenuItemCount(menu) - 1;
  if (!set_info || position < 0) return;
  wchar_t text[sizeof record->label];
  ansi_to_wide(record->label, -1, text, (int)(sizeof text / sizeof text[0]));
  MENUITEMINFOW info;
  mem_fill(&info, 0, (int)sizeof info);
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING;
  info.dwTypeData = text;
  set_info(menu, (UINT)position, TRUE, &info);
}

HMENU create_popup_menu() {
  menu_records_begin_menu();
  return CreatePopupMenu();
}

void append_menu_item(HMENU menu, int command, int icon, const char* text, unsigned flags) {
  MenuItemRecord* record = menu_record_take(text, icon, &flags);
  if (record) {
    AppendMenuA(menu, flags | MF_OWNERDRAW, (UINT_PTR)command, (LPCSTR)record);
    give_item_text(menu, record);
    return;
  }
  // A full table: a plain item still works, in the standard look.
  bool is_default = (flags & MENU_FLAG_DEFAULT) != 0;
  flags &= ~MENU_FLAG_DEFAULT;
  wide_append_menu(menu, flags | MF_STRING, (UINT_PTR)command, text ? text : "");
  if (is_default) SetMenuDefaultItem(menu, (UINT)command, FALSE);
}

void append_menu_separator(HMENU menu) {
  MenuItemRecord* record = menu_record_take_separator();
  if (record) {
    // Owner-drawn, and a separator to the menu itself: the keyboard steps
    // over it rather than stopping on a line that does nothing.
    AppendMenuA(menu, MF_OWNERDRAW | MF_SEPARATOR | MF_DISABLED, 0, (LPCSTR)record);
  } else {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  }
}

HMENU append_submenu(HMENU menu, int icon, const char* text, unsigned flags) {
  HMENU submenu = CreatePopupMenu();
  if (!submenu) return nullptr;
  MenuItemRecord* record = menu_record_take(text, icon, &flags);
  if (record) {
    record->submenu = true;
    AppendMenuA(menu, flags | MF_POPUP | MF_OWNERDRAW, (UINT_PTR)submenu, (LPCSTR)record);
    give_item_text(menu, record);
  } else {
    wide_append_menu(menu, (flags & ~MENU_FLAG_DEFAULT) | MF_POPUP | MF_STRING, (UINT_PTR)submenu, text ? text : "");
  }
  return submenu;
}

// ---- Measuring and drawing -------------------------------------------------------------------

bool measure_popup_item(MEASUREITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU || !menu_record_owned((const void*)item->itemData)) return false;
  const MenuItemRecord* record = (const MenuItemRecord*)item->itemData;
  int label = 0, shortcut = 0;
  if (!record->separator) {
    HDC dc = GetDC(nullptr);
    HFONT font = record->default_item ? theme.font_bold : theme.font_normal;
    label = text_width(dc, font, record->label);
    if (record->shortcut[0]) shortcut = text_width(dc, font, record->shortcut);
    ReleaseDC(nullptr, dc);
  }
  int width, height;
  measure_menu_record(record, label, shortcut, &width, &height);
  item->itemWidth = (UINT)width;
  item->itemHeight = (UINT)height;
  return true;
}

static void draw_item_body(HDC dc, const RECT* rect, const MenuItemRecord* record, UINT state) {
  RECT r = *rect;
  fill_solid(dc, &r, RGB(255, 255, 255));
  RECT column = {r.left, r.top, r.left + 26, r.bottom};
  fill_horizontal_gradient(dc, &column, RGB(250, 251, 253), RGB(222, 228, 238));
  int middle = r.top + (r.bottom - r.top) / 2;
  if (record->separator) {
    draw_hline(dc, r.left + 32, r.right, middle, RGB(197, 204, 216));
    return;
  }
  bool selected = (state & ODS_SELECTED) != 0;
  bool greyed = (state & (ODS_GRAYED | ODS_DISABLED)) != 0;
  bool checked = (state & ODS_CHECKED) != 0;
  if (selected && !greyed) {
    RECT box = {r.left + 1, r.top, r.right - 1, r.bottom};
    fill_round_rect(dc, &box, 4, RGB(214, 230, 252), RGB(110, 156, 222));
    RECT upper = {r.left + 2, r.top + 1, r.right - 2, r.top + (r.bottom - r.top) / 2};
    fill_vertical_gradient(dc, &upper, RGB(236, 244, 255), RGB(220, 234, 253));
  } else if (selected) {
    RECT box = {r.left + 1, r.top, r.right - 1, r.bottom};
    fill_round_rect(dc, &box, 4, RGB(246, 247, 249), RGB(200, 204, 212));
  }
  if (checked) {
    RECT box = {r.left + 2, r.top + 1, r.left + 24, r.bottom - 1};
    fill_round_rect(dc, &box, 4, selected ? RGB(255, 226, 150) : RGB(255, 238, 190), RGB(222, 160, 60));
    if (record->icon < 0) {
      int m = box.top + (box.bottom - box.top) / 2;
      HPEN pen = CreatePen(PS_SOLID, 2, RGB(30, 60, 120));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, box.left + 6, m, nullptr);
      LineTo(dc, box.left + 9, m + 3);
      LineTo(dc, box.left + 15, m - 4);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
  if (record->icon >= 0) {
    HIMAGELIST list = record->icon >= MENU_STATUS_ICON_BASE ? theme.status_icons : theme.menu_icons;
    int index = record->icon >= MENU_STATUS_ICON_BASE ? record->icon - MENU_STATUS_ICON_BASE : record->icon;
    draw_strip_icon(list, index, dc, r.left + 5, r.top + (r.bottom - r.top - 16) / 2, greyed, RGB(236, 236, 242));
  }
  HGDIOBJ old_font = SelectObject(dc, record->default_item ? theme.font_bold : theme.font_normal);
  int old_mode = SetBkMode(dc, TRANSPARENT);
  RECT text = {r.left + 34, r.top, r.right - 18, r.bottom};
  SetTextColor(dc, greyed ? RGB(160, 164, 172) : RGB(20, 28, 44));
  wide_draw_text(dc, record->label, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (record->shortcut[0]) {
    SetTextColor(dc, greyed ? RGB(170, 174, 180) : RGB(110, 118, 132));
    wide_draw_text(dc, record->shortcut, -1, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SetBkMode(dc, old_mode);
  if (old_font) SelectObject(dc, old_font);
  if (record->submenu) {
    COLORREF color = greyed ? RGB(170, 174, 180) : RGB(40, 60, 100);
    for (int k = 0; k < 4; k++) {
      RECT line = {r.right - 12 + k, middle - 3 + k, r.right - 11 + k, middle + 4 - k};
      fill_solid(dc, &line, color);
    }
  }
}

bool draw_popup_item(const DRAWITEMSTRUCT* item) {
  if (!item || item->CtlType != ODT_MENU || !menu_record_owned((const void*)item->itemData)) return false;
  const MenuItemRecord* record = (const MenuItemRecord*)item->itemData;
  RECT r = item->rcItem;
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return true;
  // One off-screen copy per item, so a highlight moving over the menu never flickers.
  HDC dc = CreateCompatibleDC(item->hDC);
  HBITMAP bitmap = dc ? CreateCompatibleBitmap(item->hDC, width, height) : nullptr;
  if (bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT local = {0, 0, width, height};
    draw_item_body(dc, &local, record, item->itemState);
    BitBlt(item->hDC, r.left, r.top, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(bitmap);
  } else {
    draw_item_body(item->hDC, &r, record, item->itemState);
  }
  if (dc) DeleteDC(dc);
  // The platform would draw its own submenu arrow over ours.
  if (record->submenu) ExcludeClipRect(item->hDC, r.left, r.top, r.right, r.bottom);
  return true;
}

// The program's main window: ours only, never another instance's.
static HWND own_main_window() {
  HWND window = FindWindowA("ZrvMain", nullptr);
  DWORD process = 0;
  if (window) GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId() ? window : nullptr;
}

// ---- Tracking -------------------------------------------------------------------------------------

// The program's own windows are ANSI windows: a letter typed into their menus
// reaches them in the system's code page, which on a system whose code page
// is not 1251 has no Cyrillic letters. The menu's own message loop still
// holds the character in UTF-16.
static LRESULT CALLBACK menu_filter(int code, WPARAM wparam, LPARAM lparam) {
  if (code == MSGF_MENU && lparam) {
    const MSG* message = (const MSG*)lparam;
    if (message->message == WM_CHAR || message->message == WM_SYSCHAR) popup.typed = (unsigned)message->wParam;
  }
  return CallNextHookEx(popup.filter, code, wparam, lparam);
}

static void watch_typed_characters(bool on) {
  typedef HHOOK(WINAPI * SetWindowsHookExWFn)(int, HOOKPROC, HINSTANCE, DWORD);
  popup.typed = 0;
  if (!on) {
    if (popup.filter) UnhookWindowsHookEx(popup.filter);
    popup.filter = nullptr;
    return;
  }
  if (!wide_enabled) return;  // the 95/98/ME family: the code page is the only form there is
  HMODULE user32 = GetModuleHandleA("user32.dll");
  SetWindowsHookExWFn set_hook =
      user32 ? (SetWindowsHookExWFn)(void*)GetProcAddress(user32, "SetWindowsHookExW") : nullptr;
  if (set_hook) popup.filter = set_hook(WH_MSGFILTER, menu_filter, nullptr, GetCurrentThreadId());
}

// Owner-drawn items have no text the platform could match a typed letter
// against; the records have.
static bool answer_menu_char(HWND window, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  HMENU menu = (HMENU)lparam;
  int count = menu ? GetMenuItemCount(menu) : 0;
  if (count <= 0 || count > MENU_RECORD_LIMIT) return false;
  const MenuItemRecord* items[MENU_RECORD_LIMIT];
  bool greyed[MENU_RECORD_LIMIT];
  int highlighted = -1;
  bool any = false;
  for (int i = 0; i < count; i++) {
    MENUITEMINFOA info;
    mem_fill(&info, 0, (int)sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE | MIIM_DATA | MIIM_STATE;
    items[i] = nullptr;
    greyed[i] = false;
    if (!GetMenuItemInfoA(menu, (UINT)i, TRUE, &info)) continue;
    if ((info.fType & MFT_OWNERDRAW) && menu_record_owned((const void*)info.dwItemData)) {
      items[i] = (const MenuItemRecord*)info.dwItemData;
      any = true;
    }
    greyed[i] = (info.fState & (MFS_GRAYED | MFS_DISABLED)) != 0;
    if (info.fState & MFS_HILITE) highlighted = i;
  }
  if (!any) return false;
  bool execute = false;
  // A Unicode owner hears the typed character in UTF-16; for an ANSI one the menu loop's copy
  // stands in for the system's code page.
  unsigned code = LOWORD(wparam);
  unsigned typed = popup.typed;
  popup.typed = 0;
  int key;
  if (wide_enabled && IsWindowUnicode(window)) {
    key = unicode_to_cp1251(code);
  } else if (typed) {
    key = unicode_to_cp1251(typed);
  } else {
    key = code < 256 ? (int)code : -1;
  }
  if (key <= 0) return false;
  int index = menu_key_item(items, greyed, count, highlighted, (unsigned char)key, &execute);
  if (index < 0) return false;
  *result = MAKELRESULT(index, execute ? MNC_EXECUTE : MNC_SELECT);
  return true;
}

static LRESULT CALLBACK tracking_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT chosen;
  if (message == WM_MENUCHAR && answer_menu_char(window, wparam, lparam, &chosen)) return chosen;
  if (message == WM_MEASUREITEM && measure_popup_item((MEASUREITEMSTRUCT*)lparam)) return TRUE;
  if (message == WM_DRAWITEM && draw_popup_item((const DRAWITEMSTRUCT*)lparam)) return TRUE;
  return wide_call_window_proc(popup.previous, window, message, wparam, lparam);
}

int track_popup_menu(HMENU menu, HWND owner, int x, int y, unsigned align) {
  if (!menu) return 0;
  if (!owner) owner = own_main_window();
  if (!owner) {
    DestroyMenu(menu);
    return 0;
  }
  bool installed = false;
  if (!popup.owner) {
    popup.owner = owner;
    popup.previous = (WNDPROC)wide_get_window_long(owner, GWL_WNDPROC);
    wide_set_window_long(owner, GWL_WNDPROC, (LONG)tracking_proc);
    menu_records.tracking = true;
    installed = true;
    watch_typed_characters(true);
  }
  SetForegroundWindow(owner);
  int command = (int)TrackPopupMenu(menu, align | TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
  if (installed) {
    watch_typed_characters(false);
    wide_set_window_long(owner, GWL_WNDPROC, (LONG)popup.previous);
    popup.owner = nullptr;
    popup.previous = nullptr;
    menu_records.tracking = false;
  }
  // Lets the platform leave its menu state cleanly (a tray menu otherwise stays open).
  PostMessageA(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  return command;
}
