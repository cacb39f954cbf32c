// A history view of 1 500 messages painted for real: the first layout
// (opening), a refresh with every height cached (a new message), and paints
// while scrolling by a wheel notch, each beside the same window painted with
// only its background and one line of text (the physical floor of a paint
// in this run). Run under Wine on a display; prints one line per measure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/settings.h"
#include "app/shell.h"
#include "chat/conversation.h"
#include "chat/history_view.h"
#include "chat/history_view_seam.h"
#include "foundation/clock.h"
#include "foundation/wide_binding.h"
#include "platform/platform.h"
#include "ui/theme.h"

namespace {

// The counter's frequency is fixed while the system runs, so it is asked for once. At 10 000 000
// ticks a second, 25 000 ticks give 2.5 ms.
double now_ms() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The floor is drawn off-screen and copied too, so it carries the cost of the surface. Every begin
// needs its end, which finishes the paint.
LRESULT CALLBACK floor_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    OffscreenPaint op;
    HDC dc = begin_offscreen_paint(hwnd, &op);
    FillRect(dc, &op.client, theme.brush_white);
    SelectObject(dc, theme.font_message);
    wide_text_out(dc, 14, 20, "A line of text", 14);
    end_offscreen_paint(hwnd, &op);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Returns the mean time of one step, so steps must be above zero. When scrolling, the handling of
// the wheel message is part of that time.
double paint_ms(HWND window, int steps, bool scroll) {
  double start = now_ms();
  for (int i = 0; i < steps; ++i) {
    if (scroll) SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)), 0);
    // UpdateWindow sends a paint message only when some area is invalid, and it sends it at once.
    // Without the pair, the steps would merge into fewer paints or cause none, as no message loop
    // runs here.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
  }
  return (now_ms() - start) / steps;
}

}  // namespace

// With "plain" on the command line every message is a short word: what a
// paint costs apart from the bodies.
int main(int argc, char** argv) {
  bool plain = argc > 1 && std::string(argv[1]) == "plain";
  bind_wide_functions();
  shell.instance = GetModuleHandleA(nullptr);
  settings_defaults(&settings);
  // The theme has to exist before the first paint, because the floor window already draws with its
  // brush and font.
  init_theme(shell.instance);
  Conversation* c = get_conversation(555);
  const char* words[] = {u8"привет", "hello", "conversation", "ok", u8"сегодня", u8"давай", "window", "later"};
  for (int i = 0; i < 1500; ++i) {
    std::string t;
    // Messages get 3 to 42 words, with a line break after every eleventh. Message 5 has 3 + 35 =
    // 38 words and breaks after words 11, 22 and 33.
    for (int k = 0; k < 3 + (i * 7) % 40; ++k) t += std::string(words[(i + k) % 8]) + (k % 11 == 10 ? "\n" : " ");
    if (i % 10 == 0) t += " see http://example.org/path/" + std::to_string(i) + ".";
    if (i % 7 == 0) t += " :) ";
    if (plain) t = "ok";
    // Messages lie ten minutes apart, so the 1 500 of them span more than ten days and the view
    // meets many changes of date. Every third one is outgoing.
    Message* m = make_message(i % 3 ? 'i' : 'o', i + 1, 1700000000u + static_cast<uint32_t>(i) * 600, "", t.c_str(),
                              i % 3 ? 0 : 3);
    message_list_insert(&c->messages, m);
  }
  HWND top = CreateWindowExA(0, "STATIC", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 520, 560, nullptr, nullptr,
                             shell.instance, nullptr);
  HWND view = create_history_view(top, c, 501);
  c->history_view = view;
  // The view gets its final size before the first timed refresh, since the width decides where
  // lines wrap and so how high each message is.
  MoveWindow(view, 0, 0, 506, 500, FALSE);
  ShowWindow(view, SW_SHOW);

  // The two timed refreshes are the same call and differ only in what the first one left in the
  // cache. Their order must stay, and nothing between them may change the width or the messages.
  double t0 = now_ms();
  refresh_history_view(view, true);
  double open_layout = now_ms() - t0;
  double first_paint = paint_ms(view, 1, false);
  t0 = now_ms();
  refresh_history_view(view, true);
  double cached_layout = now_ms() - t0;
  double scroll_paint = paint_ms(view, 200, true);

  WNDCLASSA wc{};
  wc.lpfnWndProc = floor_proc;
  wc.hInstance = shell.instance;
  wc.lpszClassName = "BenchFloor";
  RegisterClassA(&wc);
  HWND floor = CreateWindowExA(0, "BenchFloor", "", WS_CHILD | WS_VISIBLE, 0, 0, 506, 500, top, nullptr,
                               shell.instance, nullptr);
  // The floor window lies on the same area of the same parent and has the same size, so the view
  // is hidden before the floor is painted.
  ShowWindow(view, SW_HIDE);
  // No wheel messages here: the floor window has nothing to scroll, and its default handling would
  // pass them on to the parent.
  double floor_paint = paint_ms(floor, 200, false);

  // What a paint and a refresh are made of, one by one.
  t0 = now_ms();
  for (int i = 0; i < 100; ++i) unix_to_local(1700000000u + static_cast<uint32_t>(i) * 3600);
  double local_time = (now_ms() - t0) / 100;
  t0 = now_ms();
  for (int i = 0; i < 100; ++i) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    // The position changes with each call, so none of them repeats the one already set.
    info.nPos = i;
    SetScrollInfo(view, SB_VERT, &info, TRUE);
  }
  double scroll_info = (now_ms() - t0) / 100;
  // Into an off-screen surface, as every paint draws.
  HDC screen = GetDC(floor);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the window's context, not from the new memory context, which starts
  // with a monochrome bitmap and would yield a monochrome surface.
  HBITMAP surface = CreateCompatibleBitmap(screen, 506, 500);
  HGDIOBJ old_surface = SelectObject(dc, surface);
  SelectObject(dc, theme.font_message);
  t0 = now_ms();
  for (int i = 0; i < 1000; ++i) wide_text_out(dc, 10, 10, "hello world text", 16);
  double text_out = (now_ms() - t0) / 1000;
  t0 = now_ms();
  for (int i = 0; i < 1000; ++i) {
    SIZE size;
    wide_text_extent(dc, "hello world text", 16, &size);
  }
  double extent = (now_ms() - t0) / 1000;
  t0 = now_ms();
  for (int i = 0; i < 1000; ++i) draw_strip_icon(theme.delivery_marks, 3, dc, 10, 10);
  double icon = (now_ms() - t0) / 1000;
  RECT round{10, 10, 400, 60};
  t0 = now_ms();
  for (int i = 0; i < 1000; ++i) fill_round_rect(dc, &round, 6, RGB(232, 241, 253), RGB(180, 205, 240));
  double rounded = (now_ms() - t0) / 1000;
  t0 = now_ms();
  // Each round makes, copies and frees a whole surface of the view's size. The old bitmap is
  // selected back first because a bitmap cannot be deleted while a context holds it, and keeping
  // them would use up the process's drawing handles.
  for (int i = 0; i < 100; ++i) {
    HDC m = CreateCompatibleDC(screen);
    HBITMAP b = CreateCompatibleBitmap(screen, 506, 500);
    HGDIOBJ o = SelectObject(m, b);
    BitBlt(screen, 0, 0, 506, 500, m, 0, 0, SRCCOPY);
    SelectObject(m, o);
    DeleteObject(b);
    DeleteDC(m);
  }
  double surface_cost = (now_ms() - t0) / 100;
  // Released in reverse order: the surface leaves the context before it is deleted, and the
  // window's context goes back to the window it came from.
  SelectObject(dc, old_surface);
  DeleteObject(surface);
  DeleteDC(dc);
  ReleaseDC(floor, screen);
  std::printf("parts: rounded rectangle %.4f ms, surface made and copied %.4f ms\n", rounded, surface_cost);
  std::printf("parts: local time %.4f ms, scroll bar update %.4f ms, text out %.4f ms, text extent %.4f ms, strip icon %.4f ms\n",
              local_time, scroll_info, text_out, extent, icon);
  std::printf("open: layout of 1500 messages %.2f ms, first paint %.2f ms\n", open_layout, first_paint);
  std::printf("new message: layout with every height cached %.2f ms\n", cached_layout);
  // A floor too short for the clock to see gives a ratio of 0.0 instead of a division by zero. A
  // paint of 1.2 ms over a floor of 0.3 ms prints 4.0.
  std::printf("scrolling: %.3f ms a paint (a wheel notch each), floor %.3f ms a paint, ratio %.1f\n", scroll_paint,
              floor_paint, floor_paint > 0 ? scroll_paint / floor_paint : 0.0);
  // Destroying the parent also destroys the view and the floor window, its children.
  DestroyWindow(top);
  return 0;
}
