// The smallest window the end-to-end tier drives: an edit box and a
// button; pressing the button puts the edit's text into the title, which
// the driver reads back through X. It proves Xvfb, Wine, xdotool and the
// screenshots work together before the real program is driven.
#include <windows.h>

#include <string.h>

namespace {

const char* const TITLE = "Zorvi e2e probe";
const int ID_EDIT = 101;
const int ID_BUTTON = 102;

LRESULT CALLBACK probe_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 200,
                      24, window, (HMENU)(INT_PTR)ID_EDIT, GetModuleHandleA(nullptr), nullptr);
      CreateWindowExA(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 50, 100, 30,
                      window, (HMENU)(INT_PTR)ID_BUTTON, GetModuleHandleA(nullptr), nullptr);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == ID_BUTTON && HIWORD(wparam) == BN_CLICKED) {
        char text[128];
        GetDlgItemTextA(window, ID_EDIT, text, sizeof text);
        char title[200];
        strcpy(title, TITLE);
        strcat(title, ": ");
        strcat(title, text[0] ? text : "pressed");
        SetWindowTextA(window, title);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = probe_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  window_class.lpszClassName = "ZrvE2eProbe";
  if (!RegisterClassA(&window_class)) return 1;
  HWND window = CreateWindowExA(0, "ZrvE2eProbe", TITLE, WS_OVERLAPPEDWINDOW, 100, 100, 320, 160, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return (int)message.wParam;
}
