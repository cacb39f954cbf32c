// The entry point: one instance per user session, the data folder and the
// settings, the main window, the link scheme, the tray, then signing in
// automatically or asking for a login, and the message loop.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "app/link_actions.h"
#include "app/links.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/startup_rules.h"
#include "app/title_seam.h"
#include "contacts/contact_list_view.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/wide_binding.h"
#include "mainwindow/main_commands.h"
#include "mainwindow/main_window.h"
#include "net/transport.h"
#include "protocol/session.h"
#include "signin/connection_dialog.h"
#include "signin/signin_window_seam.h"
#include "ui/controls.h"
#include "ui/theme.h"

static const char* const INSTANCE_MUTEX = "Zorvi.SingleInstance.Mutex";

static void wait_for_previous_instance() {
  for (int i = 0; i < 50; i++) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, INSTANCE_MUTEX);
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex) CloseHandle(mutex);
    if (!existed) return;
    Sleep(200);
  }
}

// Hands the link or "show" to the running instance. A hung first instance
// must not hang this one: the send gives up after a few seconds.
static void hand_over(const CommandLine* command_line) {
  HWND running = FindWindowA("ZrvMain", nullptr);
  if (!running) return;
  char text[HANDOVER_TEXT_SIZE];
  handover_text(command_line, text, sizeof text);
  COPYDATASTRUCT data = {1, (DWORD)text_length(text), text};
  DWORD_PTR result = 0;
  SendMessageTimeoutA(running, WM_COPYDATA, 0, (LPARAM)&data, SMTO_ABORTIFHUNG, 5000, &result);
}

static void find_system_name() {
  DWORD version = GetVersion();
  shell.nt_family = (version & 0x80000000u) == 0;
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) {
    text_copy(shell.system_name, "Windows", sizeof shell.system_name);
    return;
  }
  bool nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  text_copy(shell.system_name,
            system_name_for(nt, (int)info.dwMajorVersion, (int)info.dwMinorVersion, (int)(info.dwBuildNumber & 0xFFFF)),
            sizeof shell.system_name);
}

static void find_folders() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  text_copy(shell.program_path, path, sizeof shell.program_path);
  char folder[MAX_PATH];
  text_copy(folder, path, sizeof folder);
  for (int i = text_length(folder) - 1; i >= 0; i--) {
    if (folder[i] == '\\' || folder[i] == '/') {
      folder[i] = 0;
      break;
    }
  }
  char marker[MAX_PATH_TEXT];
  path_join(marker, folder, "portable.txt");
  bool portable = file_exists(marker);
  char appdata[MAX_PATH] = "";
  DWORD n = GetEnvironmentVariableA("APPDATA", appdata, sizeof appdata);
  if (n == 0 || n >= sizeof appdata) appdata[0] = 0;
  choose_app_paths(folder, appdata, portable);
  // A folder that cannot be made is not reported; the settings then keep their defaults.
  make_dir(data_folder());
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  shell.instance = instance;
  CommandLine command_line;
  parse_command_line(GetCommandLineA(), &command_line);
  shell.start_hidden = command_line.start_hidden;
  bind_wide_functions();

  if (command_line.relaunch) wait_for_previous_instance();
  HANDLE mutex = CreateMutexA(nullptr, TRUE, INSTANCE_MUTEX);
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    hand_over(&command_line);
    return 0;
  }

  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  OleInitialize(nullptr);

  find_system_name();
  find_folders();
  char install_ini[MAX_PATH_TEXT];
  path_join(install_ini, exe_folder(), "install.ini");
  take_install_pending_add(install_ini);
  // The avatar test mode arrives with the pictures; until then it reports failure.
  if (command_line.avtest) return 1;

  load_language();
  load_settings();
  load_session_account();
  set_session_system_name(shell.system_name);
  init_theme(instance);

  session.own_status = 7;
  shell.last_input_tick = GetTickCount();
  GetCursorPos(&shell.last_cursor);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32) {
    shell.get_last_input_info = (BOOL(WINAPI*)(void*))(void*)GetProcAddress(user32, "GetLastInputInfo");
  }
  shell.taskbar_created = RegisterWindowMessageA("TaskbarCreated");

  register_tool_button_class(instance);
  register_list_class(instance);
  register_main_window_class(instance);
  // Every standard dialog (connection settings, prompts) gets the theme when it first activates.
  install_dialog_hook();
  main_actions.connection_settings = [] { return run_connection_dialog(shell.main_window); };
  shell.main_window = create_main_window(instance);
  network_init(shell.main_window);
  register_link_scheme();
  set_autostart();
  update_title();

  if (command_line.link[0]) set_pending_link(command_line.link);

  if (settings.auto_login && settings.login[0] && settings.password[0]) {
    if (!shell.start_hidden && !settings.start_minimized) show_main_window(true);
    start_session();
  } else {
    show_sign_in(nullptr);
  }

  run_message_loop();

  release_theme();
  OleUninitialize();
  WSACleanup();
  if (mutex) CloseHandle(mutex);
  return 0;
}
