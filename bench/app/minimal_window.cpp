// The reference of the start-up benchmark: a Win32 program that only shows
// one window, of the same kind as Zorvi's main window (a popup with a system
// menu), and paints it with one fill.
#include <windows.h>

static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    FillRect(dc, &ps.rcPaint, (HBRUSH)(COLOR_WINDOW + 1));
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  window_class.lpszClassName = "ZrvBenchMinimal";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(WS_EX_APPWINDOW, "ZrvBenchMinimal", "Zorvi bench minimal",
                                WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 100, 100, 230, 580, nullptr, nullptr,
                                instance, nullptr);
  ShowWindow(window, show);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
