/*
 * Shows a pop-up grid of smileys and types the clicked one's code into a target edit box. Opening
 * it closes an earlier picker, stores the target in the shared picker record and activates the
 * window; from then on picker_proc drives it. Mouse moves become a cell that is highlighted and
 * named in the caption, and a click closes the window before the code is inserted. Escape or
 * losing activation closes it too, and WM_DESTROY clears the stored handle.
 */
#include "notify/smiley_picker.h"

#include <cstdio>

#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "notify/smileys.h"
#include "ui/theme.h"

namespace {

const char* const PICKER_CLASS = "ZrvSmiles";

struct Picker {
  bool registered;
  HWND window;
  HWND target;
  int hovered;  // -1 none
};
Picker picker;

const char* picker_title() { return tr("Smileys", "Смайлики"); }

void paint_picker(HWND window) {
  OffscreenPaint state;
  HDC dc = begin_offscreen_paint(window, &state);
  if (!dc) return;
  fill_vertical_gradient(dc, &state.client, RGB(255, 255, 255), RGB(226, 238, 252));
  for (int i = 0; i < SMILEY_COUNT; i++) {
    int column = i % 5, row = i / 5;
    int x = column * 28, y = row * 28;
    if (i == picker.hovered) {
      // The frame covers the area that smiley_picker_cell maps to cell i: for i = 7 it spans x 60
      // to 88 and y 32 to 60.
      RECT frame = {x + 4, y + 4, x + 32, y + 32};
      fill_round_rect(dc, &frame, 6, RGB(255, 240, 190), RGB(230, 180, 60));
    }
    draw_strip_icon(theme.smiley_icons, i, dc, x + 8, y + 8);
  }
  end_offscreen_paint(window, &state);
}

void insert_code(int index) {
  HWND edit = picker.target;
  if (!edit || !IsWindow(edit)) return;
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  char previous = 0;
  // With text selected, start is where the replacement begins, so the character before it decides
  // about the leading space. The length check keeps text[start - 1] inside the string that was
  // read.
  if (start > 0) {
    int length = wide_get_window_text_length(edit);
    char* text = (char*)mem_alloc(length + 2);
    wide_get_window_text(edit, text, length + 1);
    if ((int)start <= text_length(text)) previous = text[start - 1];
    mem_free(text);
  }
  char insertion[32];
  smiley_insertion(previous, smiley_table()[index].codes[0], insertion, sizeof insertion);
  wide_send_message(edit, EM_REPLACESEL, TRUE, (LPARAM)insertion);
  SetFocus(edit);
}

void close_picker() {
  if (picker.window) DestroyWindow(picker.window);
}

LRESULT CALLBACK picker_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEMOVE: {
      int cell = smiley_picker_cell((short)LOWORD(lparam), (short)HIWORD(lparam));
      if (cell != picker.hovered) {
        picker.hovered = cell;
        char title[64];
        if (cell >= 0) {
          snprintf(title, sizeof title, tr("Smiley %s", "Смайлик %s"), smiley_table()[cell].codes[0]);
        } else {
          text_copy(title, picker_title(), sizeof title);
        }
        wide_set_window_text(window, title);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      int cell = smiley_picker_cell((short)LOWORD(lparam), (short)HIWORD(lparam));
      // The target is held here and put back, so the insertion does not depend on what runs while
      // the window is destroyed. Cell -1, a click in the margin, only closes the picker.
      HWND target = picker.target;
      close_picker();
      if (cell >= 0) {
        picker.target = target;
        insert_code(cell);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) close_picker();
      return 0;
    case WM_ACTIVATE:
      // Posted, so the activation change finishes first; DefWindowProcA then answers WM_CLOSE by
      // destroying the window.
      if (LOWORD(wparam) == WA_INACTIVE) PostMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_PAINT:
      paint_picker(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_DESTROY:
      if (picker.window == window) picker.window = nullptr;
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

void show_smiley_picker(HWND owner, HWND target, int x, int y) {
  // The program's own module: the picker needs nothing else of the shell.
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!picker.registered) {
    WNDCLASSA window_class = {};
    window_class.lpfnWndProc = picker_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    window_class.lpszClassName = PICKER_CLASS;
    // A failed registration is tried again at the next opening.
    picker.registered = RegisterClassA(&window_class) != 0;
    if (!picker.registered) return;
  }
  close_picker();
  picker.target = target;
  // The record starts zeroed and keeps its last value, and either could highlight a smiley before
  // the mouse moves.
  picker.hovered = -1;
  // The grid needs a 148 x 120 client area; a window of that outer size
  // lost its last row and column to the caption and border. The frame is
  // added around it and the window still ends 2 pixels above the button.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER, ex_style = WS_EX_TOOLWINDOW;
  RECT outer = {0, 0, 148, 120};
  AdjustWindowRectEx(&outer, style, FALSE, ex_style);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  picker.window = wide_create_window(ex_style, PICKER_CLASS, picker_title(), style, x, y - 2 - height, width, height,
                                     owner, nullptr, instance, nullptr);
  if (!picker.window) return;
  ShowWindow(picker.window, SW_SHOW);
  SetForegroundWindow(picker.window);
}
