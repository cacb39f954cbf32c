/*
 * Lets code that holds Windows-1251 text use the wide Win32 functions where they exist, and the
 * ANSI ones elsewhere. bind_wide_functions has to run first: it fills a table of function pointers
 * and sets wide_enabled only if every name was found, and the wrappers test that flag before they
 * call through the table. Text goes out through WideText and comes back through WideBuffer and
 * wide_to_ansi. Windows of the program's own classes stay ANSI, but their captions are stored and
 * read wide through DefWindowProcW. wide_send_message converts chosen text messages for Unicode
 * windows and passes the others on unchanged.
 */
#include "foundation/wide_binding.h"

#include <commctrl.h>
#include <richedit.h>

#include "foundation/text.h"
#include "foundation/texts.h"

// Starts false as a global, so every wrapper takes its ANSI path until binding has succeeded.
bool wide_enabled;

// ---- The bound functions ---------------------------------------------------------------

// "#" marks gdi32 and "$" shell32; the others live in user32.
static const char* const WIDE_NAMES[] = {
    "SendMessageW",     "SetWindowTextW",   "GetWindowTextW",     "GetWindowTextLengthW", "CreateWindowExW",
    "CreateDialogParamW", "DialogBoxParamW", "SetWindowLongW",    "GetWindowLongW",       "CallWindowProcW",
    "DefWindowProcW",   "DrawTextW",        "#TextOutW",          "#GetTextExtentPoint32W", "#GetTextExtentExPointW",
    "MessageBoxW",      "AppendMenuW",      "$Shell_NotifyIconW", "GetMessageW",          "DispatchMessageW",
    "IsDialogMessageW", "IsWindowUnicode",
};
// Each value is the index of its name in WIDE_NAMES, so both lists must keep the same order. The
// assertion below compares only the counts: two swapped entries would compile and call the wrong
// function.
enum {
  F_SEND_MESSAGE, F_SET_WINDOW_TEXT, F_GET_WINDOW_TEXT, F_GET_WINDOW_TEXT_LENGTH, F_CREATE_WINDOW,
  F_CREATE_DIALOG, F_DIALOG_BOX, F_SET_WINDOW_LONG, F_GET_WINDOW_LONG, F_CALL_WINDOW_PROC,
  F_DEF_WINDOW_PROC, F_DRAW_TEXT, F_TEXT_OUT, F_TEXT_EXTENT, F_TEXT_EXTENT_FIT,
  F_MESSAGE_BOX, F_APPEND_MENU, F_SHELL_NOTIFY_ICON, F_GET_MESSAGE, F_DISPATCH_MESSAGE,
  F_IS_DIALOG_MESSAGE, F_IS_WINDOW_UNICODE, WIDE_FUNCTION_COUNT
};
static_assert(sizeof WIDE_NAMES / sizeof WIDE_NAMES[0] == WIDE_FUNCTION_COUNT, "one name per function");

static FARPROC wide_functions[WIDE_FUNCTION_COUNT];

// These signatures must match the system's exactly, WINAPI included. The pointers are cast without
// a check, and on 32-bit x86 a wrong calling convention unbalances the stack.
typedef LRESULT(WINAPI* SendMessageWFn)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(WINAPI* SetWindowTextWFn)(HWND, LPCWSTR);
typedef int(WINAPI* GetWindowTextWFn)(HWND, LPWSTR, int);
typedef int(WINAPI* GetWindowTextLengthWFn)(HWND);
typedef HWND(WINAPI* CreateWindowExWFn)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                                         LPVOID);
typedef HWND(WINAPI* CreateDialogParamWFn)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
typedef INT_PTR(WINAPI* DialogBoxParamWFn)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
typedef LONG(WINAPI* SetWindowLongWFn)(HWND, int, LONG);
typedef LONG(WINAPI* GetWindowLongWFn)(HWND, int);
typedef LRESULT(WINAPI* CallWindowProcWFn)(WNDPROC, HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(WINAPI* DefWindowProcWFn)(HWND, UINT, WPARAM, LPARAM);
typedef int(WINAPI* DrawTextWFn)(HDC, LPCWSTR, int, LPRECT, UINT);
typedef BOOL(WINAPI* TextOutWFn)(HDC, int, int, LPCWSTR, int);
typedef BOOL(WINAPI* GetTextExtentPoint32WFn)(HDC, LPCWSTR, int, LPSIZE);
typedef BOOL(WINAPI* GetTextExtentExPointWFn)(HDC, LPCWSTR, int, int, LPINT, LPINT, LPSIZE);
typedef int(WINAPI* MessageBoxWFn)(HWND, LPCWSTR, LPCWSTR, UINT);
typedef BOOL(WINAPI* AppendMenuWFn)(HMENU, UINT, UINT_PTR, LPCWSTR);
// The record is a void* so that the short NotifyIconWideV1 can be passed in place of the SDK's
// structure.
typedef BOOL(WINAPI* Shell_NotifyIconWFn)(DWORD, void*);
typedef BOOL(WINAPI* GetMessageWFn)(LPMSG, HWND, UINT, UINT);
typedef LRESULT(WINAPI* DispatchMessageWFn)(const MSG*);
typedef BOOL(WINAPI* IsDialogMessageWFn)(HWND, LPMSG);
typedef BOOL(WINAPI* IsWindowUnicodeFn)(HWND);

template <typename T>
static T bound(int index) {
  // Nothing ties T to the index: the caller must name the typedef that belongs to it, and call the
  // result only while wide_enabled is true.
  return (T)(void*)wide_functions[index];
}

void bind_wide_functions() {
  // Cleared first, so a repeated call that fails leaves the program on the ANSI path.
  wide_enabled = false;
  if (GetVersion() & 0x80000000u) return;  // the 95/98/ME family: ANSI throughout
  HMODULE user32 = GetModuleHandleA("user32.dll");
  HMODULE gdi32 = GetModuleHandleA("gdi32.dll");
  // GetModuleHandleA finds only modules already loaded, while LoadLibraryA brings shell32 in if
  // needed. Its handle is not released, which keeps the bound tray function valid.
  HMODULE shell32 = LoadLibraryA("shell32.dll");
  for (int i = 0; i < WIDE_FUNCTION_COUNT; i++) {
    const char* name = WIDE_NAMES[i];
    HMODULE module = user32;
    // The mark selects the module and is then stepped over: "#TextOutW" is looked up in gdi32 as
    // "TextOutW".
    if (name[0] == '#') {
      module = gdi32;
      name++;
    } else if (name[0] == '$') {
      module = shell32;
      name++;
    }
    wide_functions[i] = module ? GetProcAddress(module, name) : nullptr;
    // Slots filled before the failure keep their pointers, but wide_enabled is still false, so the
    // wrappers do not use them.
    if (!wide_functions[i]) return;  // no partial binding
  }
  wide_enabled = true;
}

// ---- Conversions -----------------------------------------------------------------------

int ansi_to_wide(const char* text, int length, wchar_t* dst, int size) {
  if (!dst || size <= 0) return 0;
  const unsigned char* p = (const unsigned char*)(text ? text : "");
  int n = 0;
  for (int i = 0; (length < 0 ? p[i] != 0 : i < length) && n < size - 1; i++) {
    unsigned char byte = p[i];
    if (byte < 0x80) {
      dst[n++] = byte;
    } else if (byte >= 0xC0) {
      // 0xC0 to 0xFF are the 64 main Cyrillic letters, which lie in the same order from U+0410:
      // 0xC0 + 0x350 = 0x410 and 0xFF + 0x350 = 0x44F.
      dst[n++] = (wchar_t)(byte + 0x350);
    } else {
      // The rest, 0x80 to 0xBF, follow no single offset and need the lookup. It gives -1 for 0x98,
      // which becomes "?".
      int code = cp1251_to_unicode(byte);
      dst[n++] = code < 0 ? L'?' : (wchar_t)code;
    }
  }
  dst[n] = 0;
  return n;
}

// The reverse of ansi_to_wide, with the same meaning of length and size. A surrogate pair shrinks
// to one byte, so the result can be shorter than the input but is never longer.
int wide_to_ansi(const wchar_t* text, int length, char* dst, int size) {
  if (!dst || size <= 0) return 0;
  const wchar_t* p = text ? text : L"";
  int n = 0;
  for (int i = 0; (length < 0 ? p[i] != 0 : i < length) && n < size - 1; i++) {
    unsigned unit = (unsigned)p[i];
    if (unit < 0x80) {
      dst[n++] = (char)unit;
    } else if (unit >= 0x410 && unit <= 0x44F) {
      dst[n++] = (char)(unit - 0x350);
    } else if (unit == 0x2015) {
      // The horizontal bar has no byte of its own in the code page and is written as the em dash.
      dst[n++] = (char)0x97;
    } else if (unit >= 0xD800 && unit <= 0xDBFF && (length < 0 || i + 1 < length) && p[i + 1] >= 0xDC00 &&
               p[i + 1] <= 0xDFFF) {
      // One "?" for a character beyond the basic plane, not one per half.
      dst[n++] = '?';
      // Steps over the low half; the loop's own increment then moves past the high one.
      i++;
    } else {
      int byte = unicode_to_cp1251(unit);
      // The -1 for a character the code page lacks is below 0x80, so it also ends up as "?".
      dst[n++] = byte < 0x80 ? '?' : (char)byte;
    }
  }
  dst[n] = 0;
  return n;
}

// A wide copy of a 1251 text: short texts on the stack, long ones on the heap.
struct WideText {
  wchar_t local[512];
  wchar_t* text;
  int length;
  // A negative n measures the source, and a null source then counts as empty.
  WideText(const char* source, int n = -1) {
    int count = n >= 0 ? n : text_length(source);
    // One unit is kept for the zero: 511 characters still fit the local array, while 512 need a
    // heap block of 513 units.
    text = count < 512 ? local : (wchar_t*)mem_alloc((count + 1) * (int)sizeof(wchar_t));
    // Without memory the text is cut to its first 511 characters instead of being lost.
    if (!text) {
      text = local;
      count = 511;
    }
    // The length is what was really converted. Drawing calls must use it and not the caller's
    // count, which may be negative or larger after a cut.
    length = ansi_to_wide(source, count, text, count + 1);
  }
  ~WideText() {
    // The address tells where the text lives: only a block from mem_alloc is released.
    if (text != local) mem_free(text);
  }
  // A copied object would point into the other one's local array or free the same heap block
  // twice.
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
};

// A wide buffer for a text coming back, of `units` code units.
struct WideBuffer {
  wchar_t local[512];
  wchar_t* text;
  int size;
  // The units include the terminating zero, so room for n characters is asked for as n + 1.
  explicit WideBuffer(int units) {
    size = units > 0 ? units : 1;
    text = size <= 512 ? local : (wchar_t*)mem_alloc(size * (int)sizeof(wchar_t));
    // After a failed allocation size drops to 512. Callers that hand a limit to Windows must pass
    // this field, not the number they asked for.
    if (!text) {
      text = local;
      size = 512;
    }
    // A call that then writes nothing leaves an empty text, not stray stack contents.
    text[0] = 0;
  }
  ~WideBuffer() {
    if (text != local) mem_free(text);
  }
  WideBuffer(const WideBuffer&) = delete;
  WideBuffer& operator=(const WideBuffer&) = delete;
};

// ---- Windows ---------------------------------------------------------------------------

static bool own_class_name(const char* name) {
  // An atom is a small number in place of a pointer, so it has to be ruled out before any byte is
  // read. The comparison stops at the first difference and never runs past the end of a short
  // name.
  if (!IS_INTRESOURCE(name)) return name[0] == 'Z' && name[1] == 'r' && name[2] == 'v';
  return true;  // the program registers its classes itself; an atom is one of them
}

bool is_own_window(HWND window) {
  // A longer class name is cut to 15 characters, which still holds the three that are tested.
  char name[16];
  if (!window || GetClassNameA(window, name, sizeof name) <= 0) return false;
  return own_class_name(name);
}

// Includes the wide_enabled test, so a true result is enough for a caller to use the bound
// functions.
static bool unicode_window(HWND window) {
  return wide_enabled && window && bound<IsWindowUnicodeFn>(F_IS_WINDOW_UNICODE)(window);
}

BOOL wide_set_window_text(HWND window, const char* text) {
  if (!wide_enabled) return SetWindowTextA(window, text);
  WideText wide(text);
  if (unicode_window(window)) return bound<SetWindowTextWFn>(F_SET_WINDOW_TEXT)(window, wide.text);
  // The order matters: the window procedure first handles an ordinary WM_SETTEXT, then the wide
  // caption replaces what that stored. The other way round, the ANSI text would win.
  BOOL result = SetWindowTextA(window, text);
  // The ANSI caption went through the system's code page; store the wide one over it.
  if (is_own_window(window)) bound<DefWindowProcWFn>(F_DEF_WINDOW_PROC)(window, WM_SETTEXT, 0, (LPARAM)wide.text);
  return result;
}

int wide_get_window_text(HWND window, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Every later failure now leaves an empty string for callers that ignore the result.
  buffer[0] = 0;
  if (!wide_enabled) return GetWindowTextA(window, buffer, size);
  if (unicode_window(window)) {
    WideBuffer wide(size);
    int n = bound<GetWindowTextWFn>(F_GET_WINDOW_TEXT)(window, wide.text, wide.size);
    // A failed call is converted with length 0, which gives "" and a result of 0.
    return wide_to_ansi(wide.text, n > 0 ? n : 0, buffer, size);
  }
  // Asks DefWindowProcW directly for the caption stored by wide_set_window_text. GetWindowTextA
  // would convert it through the system's code page and could lose the Cyrillic letters.
  if (is_own_window(window)) {
    WideBuffer wide(size);
    LRESULT n = bound<DefWindowProcWFn>(F_DEF_WINDOW_PROC)(window, WM_GETTEXT, (WPARAM)wide.size, (LPARAM)wide.text);
    return wide_to_ansi(wide.text, n > 0 ? (int)n : 0, buffer, size);
  }
  return GetWindowTextA(window, buffer, size);
}

// For a Unicode window this counts wide units. A surrogate pair counts as 2 but is read back as
// one "?", so the number may exceed the bytes that wide_get_window_text returns.
int wide_get_window_text_length(HWND window) {
  if (unicode_window(window)) return bound<GetWindowTextLengthWFn>(F_GET_WINDOW_TEXT_LENGTH)(window);
  return GetWindowTextLengthA(window);
}

BOOL wide_set_dlg_item_text(HWND dialog, int id, const char* text) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  return wide_set_window_text(item, text);
}

int wide_get_dlg_item_text(HWND dialog, int id, char* buffer, int size) {
  // Done before the lookup, so a missing control also gives an empty string.
  if (buffer && size > 0) buffer[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  if (!item) return 0;
  return wide_get_window_text(item, buffer, size);
}

HWND wide_create_window(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  if (!wide_enabled) {
    return CreateWindowExA(ex_style, class_name, title, style, x, y, width, height, parent, menu, instance, param);
  }
  // These windows are created through the ANSI call, and the wide caption follows once the handle
  // exists. Handlers that run during creation do not see that caption yet.
  if (own_class_name(class_name)) {
    HWND window =
        CreateWindowExA(ex_style, class_name, title, style, x, y, width, height, parent, menu, instance, param);
    if (window && title && title[0]) {
      WideText wide(title);
      bound<DefWindowProcWFn>(F_DEF_WINDOW_PROC)(window, WM_SETTEXT, 0, (LPARAM)wide.text);
    }
    return window;
  }
  // The rich edit library registers its ANSI and Unicode controls under separate names, so the
  // class itself has to be exchanged. The comparison is case-sensitive. Atoms and null took the
  // branch above, so class_name is a real string here.
  const char* name = text_equal(class_name, "RichEdit20A") ? "RichEdit20W" : class_name;
  wchar_t wide_class[64];
  ansi_to_wide(name, -1, wide_class, 64);
  WideText wide_title(title ? title : "");
  // A null title stays null instead of turning into an empty string.
  return bound<CreateWindowExWFn>(F_CREATE_WINDOW)(ex_style, wide_class, title ? wide_title.text : nullptr, style, x,
                                                   y, width, height, parent, menu, instance, param);
}

HWND wide_create_dialog(HINSTANCE instance, int template_id, HWND parent, DLGPROC proc, LPARAM param) {
  // Callers pass the base number: with English on, 305 loads template 1305.
  int id = dialog_template_id(template_id);
  if (!wide_enabled) return CreateDialogParamA(instance, MAKEINTRESOURCEA(id), parent, proc, param);
  return bound<CreateDialogParamWFn>(F_CREATE_DIALOG)(instance, MAKEINTRESOURCEW(id), parent, proc, param);
}

INT_PTR wide_dialog_box(HINSTANCE instance, int template_id, HWND parent, DLGPROC proc, LPARAM param) {
  int id = dialog_template_id(template_id);
  // Modal, unlike wide_create_dialog: the call returns only when the dialog ends or cannot be
  // created.
  if (!wide_enabled) return DialogBoxParamA(instance, MAKEINTRESOURCEA(id), parent, proc, param);
  return bound<DialogBoxParamWFn>(F_DIALOG_BOX)(instance, MAKEINTRESOURCEW(id), parent, proc, param);
}

// Only the window procedure depends on the character set. Setting it with the ANSI function would
// make Windows treat a Unicode control as an ANSI window and convert its text messages; for the
// other indexes both functions do the same.
LONG wide_set_window_long(HWND window, int index, LONG value) {
  if (index == GWL_WNDPROC && unicode_window(window)) {
    return bound<SetWindowLongWFn>(F_SET_WINDOW_LONG)(window, index, value);
  }
  return SetWindowLongA(window, index, value);
}

// The procedure value can be a special handle instead of an address, so it must be called through
// wide_call_window_proc, not directly.
LONG wide_get_window_long(HWND window, int index) {
  if (index == GWL_WNDPROC && unicode_window(window)) {
    return bound<GetWindowLongWFn>(F_GET_WINDOW_LONG)(window, index);
  }
  return GetWindowLongA(window, index);
}

LRESULT wide_call_window_proc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (unicode_window(window)) return bound<CallWindowProcWFn>(F_CALL_WINDOW_PROC)(proc, window, message, wparam, lparam);
  return CallWindowProcA(proc, window, message, wparam, lparam);
}

// ---- Messages --------------------------------------------------------------------------

static LRESULT send_w(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Makes no check of its own: the helpers below are reached only after wide_send_message has
  // found a Unicode window.
  return bound<SendMessageWFn>(F_SEND_MESSAGE)(window, message, wparam, lparam);
}

// An owner-drawn list without the "has strings" style stores the lparam itself as item data.
// Reading such a value as text would follow a number as a pointer, so callers send these messages
// on unconverted.
static bool keeps_strings(HWND window, bool combo) {
  LONG style = GetWindowLongA(window, GWL_STYLE);
  LONG owner_drawn = combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  LONG has_strings = combo ? CBS_HASSTRINGS : LBS_HASSTRINGS;
  return !(style & owner_drawn) || (style & has_strings);
}

// The wide copy lives only until the send returns, which is enough because SendMessage waits for
// the result. Null text is sent as 0, not as an empty string.
static LRESULT send_string(HWND window, UINT message, WPARAM wparam, const char* text) {
  WideText wide(text ? text : "");
  return send_w(window, message, wparam, text ? (LPARAM)wide.text : 0);
}

// As with the messages themselves, no buffer size is passed, so the caller's buffer must hold the
// item and its zero. For a 5-character item that is 6 bytes.
static LRESULT get_list_text(HWND window, UINT length_message, UINT text_message, WPARAM index, char* buffer) {
  LRESULT length = send_w(window, length_message, index, 0);
  // A bad index gives a negative length, which is handed back as the error code without touching
  // the buffer.
  if (length < 0 || !buffer) return length;
  WideBuffer wide((int)length + 1);
  LRESULT n = send_w(window, text_message, index, (LPARAM)wide.text);
  if (n < 0) {
    buffer[0] = 0;
    return n;
  }
  return wide_to_ansi(wide.text, (int)n, buffer, (int)length + 1);
}

static LRESULT send_tool(HWND window, UINT wide_message, WPARAM wparam, const TOOLINFOA* tool) {
  if (!tool) return send_w(window, wide_message, wparam, 0);
  TOOLINFOW copy;
  mem_fill(&copy, 0, (int)sizeof copy);
  // An older, shorter record is copied only as far as its cbSize reaches, and the remaining fields
  // stay zero. The ANSI and wide records differ only in what the text pointer points at, so a byte
  // copy keeps the fields in place.
  int size = tool->cbSize < 48 ? (int)tool->cbSize : 48;
  if (size > (int)sizeof copy) size = (int)sizeof copy;
  mem_copy(&copy, tool, size);
  wchar_t text[1024];
  LPSTR source = tool->lpszText;
  // The callback marker and a string resource number are not addresses and must go through
  // unchanged. The size test makes sure the record reaches as far as its text pointer.
  if (source && source != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(source) &&
      size >= (int)(offsetof(TOOLINFOA, lpszText) + sizeof(LPSTR))) {
    ansi_to_wide(source, -1, text, 1024);
    copy.lpszText = text;
  }
  return send_w(window, wide_message, wparam, (LPARAM)&copy);
}

// With always_text the mask is not consulted, because LVM_SETITEMTEXT uses the text whatever the
// mask holds.
static LRESULT send_list_view_item(HWND window, UINT wide_message, WPARAM wparam, LVITEMA* item, bool always_text) {
  if (!item) return send_w(window, wide_message, wparam, 0);
  LVITEMW copy;
  mem_copy(&copy, item, (int)sizeof copy);
  if ((always_text || (item->mask & LVIF_TEXT)) && item->pszText && item->pszText != LPSTR_TEXTCALLBACKA) {
    WideText wide(item->pszText);
    copy.pszText = wide.text;
    // Has to be sent inside this block: the wide text is destroyed at its end, and the record
    // would then hold a dangling pointer.
    return send_w(window, wide_message, wparam, (LPARAM)&copy);
  }
  return send_w(window, wide_message, wparam, (LPARAM)&copy);
}

static LRESULT get_list_view_item(HWND window, UINT wide_message, WPARAM wparam, LVITEMA* item, bool always_text) {
  if (!item) return send_w(window, wide_message, wparam, 0);
  bool text = (always_text || (item->mask & LVIF_TEXT)) && item->pszText && item->cchTextMax > 0;
  LVITEMW copy;
  mem_copy(&copy, item, (int)sizeof copy);
  // One unit per byte of the caller's buffer is enough, since no wide unit turns into more than
  // one byte.
  WideBuffer wide(text ? item->cchTextMax : 1);
  if (text) {
    copy.pszText = wide.text;
    // Passes the size really available, which is smaller than asked for after a failed allocation.
    copy.cchTextMax = wide.size;
  }
  LRESULT result = send_w(window, wide_message, wparam, (LPARAM)&copy);
  // The caller's record keeps its own text pointer; every other field comes back.
  LPSTR caller_text = item->pszText;
  // Saved before the copy back, which would otherwise leave the caller with a pointer to the
  // temporary wide buffer.
  int caller_size = item->cchTextMax;
  mem_copy(item, &copy, (int)sizeof copy);
  item->pszText = caller_text;
  item->cchTextMax = caller_size;
  if (text) {
    // Reads through the returned pointer, not the buffer, because a list view may answer by
    // pointing at text of its own.
    int n = wide_to_ansi(copy.pszText ? copy.pszText : L"", -1, caller_text, caller_size);
    // LVM_GETITEMTEXT returns a length, so it is restated in bytes as stored. LVM_GETITEM returns
    // success or failure and keeps its result.
    if (always_text) result = n;
  }
  return result;
}

static LRESULT send_column(HWND window, UINT wide_message, WPARAM wparam, LVCOLUMNA* column) {
  if (!column) return send_w(window, wide_message, wparam, 0);
  LVCOLUMNW copy;
  mem_copy(&copy, column, (int)sizeof copy);
  // Without the text bit the pointer may be uninitialised, so it is neither read nor converted.
  if ((column->mask & LVCF_TEXT) && column->pszText) {
    WideText wide(column->pszText);
    copy.pszText = wide.text;
    return send_w(window, wide_message, wparam, (LPARAM)&copy);
  }
  return send_w(window, wide_message, wparam, (LPARAM)&copy);
}

// Used for inserting and setting only, so nothing is copied back into the caller's record.
static LRESULT send_tab(HWND window, UINT wide_message, WPARAM wparam, TCITEMA* item) {
  if (!item) return send_w(window, wide_message, wparam, 0);
  TCITEMW copy;
  mem_copy(&copy, item, (int)sizeof copy);
  if ((item->mask & TCIF_TEXT) && item->pszText) {
    WideText wide(item->pszText);
    copy.pszText = wide.text;
    return send_w(window, wide_message, wparam, (LPARAM)&copy);
  }
  return send_w(window, wide_message, wparam, (LPARAM)&copy);
}

LRESULT wide_send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // An ANSI window understands the message as it stands, and this is also the way out when binding
  // failed.
  if (!unicode_window(window)) return SendMessageA(window, message, wparam, lparam);
  switch (message) {
    case WM_SETTEXT:
    case EM_REPLACESEL:
      // These two have one number for both character sets; the sending function decides how the
      // text is read. Common-control messages further down have separate A and W numbers, so there
      // the number changes together with the record.
      return send_string(window, message, wparam, (const char*)lparam);
    case WM_GETTEXT:
      return wide_get_window_text(window, (char*)lparam, (int)wparam);
    case WM_GETTEXTLENGTH:
      // Counts wide units, like wide_get_window_text_length.
      return send_w(window, message, wparam, lparam);
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_SELECTSTRING:
    case CB_FINDSTRINGEXACT:
      // The check precedes any conversion, since the lparam may be item data here.
      if (!keeps_strings(window, true)) return SendMessageA(window, message, wparam, lparam);
      return send_string(window, message, wparam, (const char*)lparam);
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_SELECTSTRING:
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      if (!keeps_strings(window, false)) return SendMessageA(window, message, wparam, lparam);
      return send_string(window, message, wparam, (const char*)lparam);
    case CB_GETLBTEXT:
      if (!keeps_strings(window, true)) return SendMessageA(window, message, wparam, lparam);
      return get_list_text(window, CB_GETLBTEXTLEN, CB_GETLBTEXT, wparam, (char*)lparam);
    case LB_GETTEXT:
      if (!keeps_strings(window, false)) return SendMessageA(window, message, wparam, lparam);
      return get_list_text(window, LB_GETTEXTLEN, LB_GETTEXT, wparam, (char*)lparam);
    case TTM_ADDTOOLA:
      return send_tool(window, TTM_ADDTOOLW, wparam, (const TOOLINFOA*)lparam);
    case TTM_DELTOOLA:
      return send_tool(window, TTM_DELTOOLW, wparam, (const TOOLINFOA*)lparam);
    case TTM_NEWTOOLRECTA:
      return send_tool(window, TTM_NEWTOOLRECTW, wparam, (const TOOLINFOA*)lparam);
    case TTM_UPDATETIPTEXTA:
      return send_tool(window, TTM_UPDATETIPTEXTW, wparam, (const TOOLINFOA*)lparam);
    case EM_GETTEXTRANGE: {
      TEXTRANGEA* range = (TEXTRANGEA*)lparam;
      if (!range || !range->lpstrText) return 0;
      LONG end = range->chrg.cpMax;
      // A negative end means "to the end of the text", so the total length takes its place.
      if (end < 0) end = (LONG)send_w(window, WM_GETTEXTLENGTH, 0, 0);
      LONG count = end - range->chrg.cpMin;
      // A reversed range gives an empty result, and a long one is cut to 65536 characters.
      // Positions 10 to 25 give a count of 15, so 16 units here and 16 bytes at the caller.
      if (count < 0) count = 0;
      if (count > 65536) count = 65536;
      WideBuffer wide(count + 1);
      TEXTRANGEW wide_range;
      wide_range.chrg.cpMin = range->chrg.cpMin;
      // Recomputed from the limited count, so the control cannot write more than was planned for.
      wide_range.chrg.cpMax = range->chrg.cpMin + count;
      wide_range.lpstrText = wide.text;
      LRESULT n = send_w(window, EM_GETTEXTRANGE, 0, (LPARAM)&wide_range);
      return wide_to_ansi(wide.text, n > 0 ? (int)n : 0, range->lpstrText, count + 1);
    }
    case LVM_INSERTCOLUMNA:
      return send_column(window, LVM_INSERTCOLUMNW, wparam, (LVCOLUMNA*)lparam);
    case LVM_SETCOLUMNA:
      return send_column(window, LVM_SETCOLUMNW, wparam, (LVCOLUMNA*)lparam);
    case LVM_INSERTITEMA:
      return send_list_view_item(window, LVM_INSERTITEMW, wparam, (LVITEMA*)lparam, false);
    case LVM_SETITEMA:
      return send_list_view_item(window, LVM_SETITEMW, wparam, (LVITEMA*)lparam, false);
    case LVM_SETITEMTEXTA:
      return send_list_view_item(window, LVM_SETITEMTEXTW, wparam, (LVITEMA*)lparam, true);
    case LVM_GETITEMA:
      return get_list_view_item(window, LVM_GETITEMW, wparam, (LVITEMA*)lparam, false);
    case LVM_GETITEMTEXTA:
      return get_list_view_item(window, LVM_GETITEMTEXTW, wparam, (LVITEMA*)lparam, true);
    case TCM_INSERTITEMA:
      return send_tab(window, TCM_INSERTITEMW, wparam, (TCITEMA*)lparam);
    case TCM_SETITEMA:
      return send_tab(window, TCM_SETITEMW, wparam, (TCITEMA*)lparam);
    default:
      // For standard messages Windows converts text by itself, through the system's code page. A
      // common-control message that carries text needs its own case above to keep Cyrillic intact.
      return SendMessageA(window, message, wparam, lparam);
  }
}

// ---- Drawing, boxes, menus, tray, the message loop -----------------------------------------

int wide_draw_text(HDC dc, const char* text, int length, RECT* rect, UINT format) {
  if (!wide_enabled) return DrawTextA(dc, text, length, rect, format);
  WideText wide(text, length);
  // DT_MODIFYSTRING lets DrawText write into the string and lengthen it. Here that string is a
  // temporary copy without spare room, and the caller would not see the change, so the flag is
  // removed.
  return bound<DrawTextWFn>(F_DRAW_TEXT)(dc, wide.text, wide.length, rect, format & ~(UINT)DT_MODIFYSTRING);
}

BOOL wide_text_out(HDC dc, int x, int y, const char* text, int length) {
  // TextOut needs a real count, so a negative length is measured first; in the wide branch
  // WideText does that.
  if (!wide_enabled) return TextOutA(dc, x, y, text, length < 0 ? text_length(text) : length);
  WideText wide(text, length);
  return bound<TextOutWFn>(F_TEXT_OUT)(dc, x, y, wide.text, wide.length);
}

BOOL wide_text_extent(HDC dc, const char* text, int length, SIZE* size) {
  if (!wide_enabled) return GetTextExtentPoint32A(dc, text, length < 0 ? text_length(text) : length, size);
  // Measures the same conversion that wide_text_out draws, so widths and output agree.
  WideText wide(text, length);
  return bound<GetTextExtentPoint32WFn>(F_TEXT_EXTENT)(dc, wide.text, wide.length, size);
}

BOOL wide_text_extent_fit(HDC dc, const char* text, int length, int max_width, int* fit, int* dx, SIZE* size) {
  if (!wide_enabled) {
    return GetTextExtentExPointA(dc, text, length < 0 ? text_length(text) : length, max_width, fit, dx, size);
  }
  WideText wide(text, length);
  // The fit and dx results count wide units. Each byte became one unit, so a fit of 7 means the
  // first 7 bytes of the caller's text, and dx needs one entry per byte.
  return bound<GetTextExtentExPointWFn>(F_TEXT_EXTENT_FIT)(dc, wide.text, wide.length, max_width, fit, dx, size);
}

int wide_message_box(HWND owner, const char* text, const char* title, UINT type) {
  if (!wide_enabled) return MessageBoxA(owner, text, title, type);
  WideText wide_text(text ? text : "");
  WideText wide_title(title ? title : "");
  // A null title is kept, because Windows then shows its default one.
  return bound<MessageBoxWFn>(F_MESSAGE_BOX)(owner, wide_text.text, title ? wide_title.text : nullptr, type);
}

BOOL wide_append_menu(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
  // With these flags the last argument is unused, item data or a bitmap handle, so it must not be
  // read as a string.
  if (!wide_enabled || (flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP))) return AppendMenuA(menu, flags, id, text);
  WideText wide(text ? text : "");
  return bound<AppendMenuWFn>(F_APPEND_MENU)(menu, flags, id, wide.text);
}

// The first, smallest form of the wide record, which every shell accepts.
struct NotifyIconWideV1 {
  // The shell reads this record by offset: the fields must keep their order and widths.
  DWORD size;
  HWND window;
  UINT id;
  UINT flags;
  UINT callback_message;
  HICON icon;
  wchar_t tip[64];
};
// Six 4-byte fields make 24 and 64 wide characters make 128. With 8-byte handles the build stops
// here.
static_assert(sizeof(NotifyIconWideV1) == 152, "the 152-byte record");

BOOL wide_shell_notify_icon(DWORD action, NOTIFYICONDATAA* data) {
  if (!wide_enabled || !data) return Shell_NotifyIconA(action, data);
  NotifyIconWideV1 wide;
  mem_fill(&wide, 0, (int)sizeof wide);
  wide.size = sizeof wide;
  wide.window = data->hWnd;
  wide.id = data->uID;
  // Other flags refer to fields that this short record does not have.
  wide.flags = data->uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
  wide.callback_message = data->uCallbackMessage;
  wide.icon = data->hIcon;
  if (data->uFlags & NIF_TIP) {
    char tip[64];
    // Cuts the tip to 63 characters and terminates it, so the conversion below fills at most the
    // 64 units of the field.
    text_copy(tip, data->szTip, sizeof tip);
    ansi_to_wide(tip, -1, wide.tip, 64);
  }
  return bound<Shell_NotifyIconWFn>(F_SHELL_NOTIFY_ICON)(action, &wide);
}

BOOL wide_get_message(MSG* message, HWND window, UINT first, UINT last) {
  if (!wide_enabled) return GetMessageA(message, window, first, last);
  // The result can be -1 on an error, so a loop must not take every nonzero value for a message.
  return bound<GetMessageWFn>(F_GET_MESSAGE)(message, window, first, last);
}

LRESULT wide_dispatch_message(const MSG* message) {
  if (!wide_enabled) return DispatchMessageA(message);
  // The message should come from wide_get_message, so that fetching and dispatching use the same
  // character set.
  return bound<DispatchMessageWFn>(F_DISPATCH_MESSAGE)(message);
}

BOOL wide_is_dialog_message(HWND dialog, MSG* message) {
  if (!wide_enabled) return IsDialogMessageA(dialog, message);
  // Belongs between fetching and dispatching: a nonzero result means the dialog has already
  // handled the message, and it must not be dispatched again.
  return bound<IsDialogMessageWFn>(F_IS_DIALOG_MESSAGE)(dialog, message);
}
