// The wide-text binding: every text that goes to or comes from the window
// system passes through these wrappers. Callers always hold Windows-1251
// text; on the NT family the wrappers convert to and from UTF-16 and call the
// wide functions, bound once at start-up, so Cyrillic shows and can be typed
// whatever the system's ANSI code page is. On the 95/98/ME family, or when
// any wide function is missing, every wrapper is its ANSI function.
//
// Own windows (class names starting with "Zrv") are ANSI windows that keep
// a wide caption; system controls are created as Unicode windows.
#pragma once

#include <windows.h>
#include <shellapi.h>

extern bool wide_enabled;

// Run once before any window exists. Leaves wide_enabled clear on the
// 95/98/ME family or when any of the 22 functions is missing.
void bind_wide_functions();

// Windows-1251 to UTF-16; length < 0 runs to the terminating zero. Always
// terminates, never writes more than size units; returns the units written.
int ansi_to_wide(const char* text, int length, wchar_t* dst, int size);
// UTF-16 to Windows-1251; length < 0 runs to the zero. Characters the code
// page cannot hold become "?" (U+2015 the long dash). Returns bytes written.
int wide_to_ansi(const wchar_t* text, int length, char* dst, int size);

// A window whose class name starts with "Zrv".
bool is_own_window(HWND window);

BOOL wide_set_window_text(HWND window, const char* text);
int wide_get_window_text(HWND window, char* buffer, int size);
int wide_get_window_text_length(HWND window);
BOOL wide_set_dlg_item_text(HWND dialog, int id, const char* text);
int wide_get_dlg_item_text(HWND dialog, int id, char* buffer, int size);

// Own classes (by name or atom) through CreateWindowExA plus a wide caption;
// any other class as a Unicode window ("RichEdit20A" becomes "RichEdit20W").
HWND wide_create_window(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Template ids 301-399 take their English twin (+1000) when the language is English.
HWND wide_create_dialog(HINSTANCE instance, int template_id, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR wide_dialog_box(HINSTANCE instance, int template_id, HWND parent, DLGPROC proc, LPARAM param);

// For GWL_WNDPROC of a Unicode window the wide calls, so subclass chains keep
// the wide message form; every other index the ANSI call.
LONG wide_set_window_long(HWND window, int index, LONG value);
LONG wide_get_window_long(HWND window, int index);
LRESULT wide_call_window_proc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Converts the string arguments of the text, combo box, list box, tooltip,
// rich edit, list view and tab messages for Unicode windows; everything else
// (and every message to an ANSI window) is SendMessageA.
LRESULT wide_send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

int wide_draw_text(HDC dc, const char* text, int length, RECT* rect, UINT format);
BOOL wide_text_out(HDC dc, int x, int y, const char* text, int length);
BOOL wide_text_extent(HDC dc, const char* text, int length, SIZE* size);
BOOL wide_text_extent_fit(HDC dc, const char* text, int length, int max_width, int* fit, int* dx, SIZE* size);
int wide_message_box(HWND owner, const char* text, const char* title, UINT type);
BOOL wide_append_menu(HMENU menu, UINT flags, UINT_PTR id, const char* text);
BOOL wide_shell_notify_icon(DWORD action, NOTIFYICONDATAA* data);

BOOL wide_get_message(MSG* message, HWND window, UINT first, UINT last);
LRESULT wide_dispatch_message(const MSG* message);
BOOL wide_is_dialog_message(HWND dialog, MSG* message);
