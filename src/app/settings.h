// The configuration: the settings record, the one table of sections, keys,
// types and defaults that drives loading and saving it, the protected form
// of stored secrets, the interface language (config.ini and the registry)
// and the process-wide paths chosen at start-up (exe folder, data folder,
// portable mode, config.ini). Core code: INI, registry and data protection
// come through the platform seam.
#pragma once

#include <cstdint>

// ---- Paths chosen at start-up ---------------------------------------------------
struct AppPaths {
  char exe_folder[260];   // without the final backslash
  char data_folder[260];  // "<APPDATA>\Zorvi", or "<exe folder>\Data" when portable
  char config_path[260];  // "<data folder>\config.ini"
  bool portable;          // "portable.txt" lies next to the program
};
extern AppPaths app_paths;

// Fills app_paths from the exe folder, the APPDATA value (null or empty when
// unset) and whether "portable.txt" exists; sets the INI file to config.ini.
// Creates nothing: the caller makes the data folder.
void choose_app_paths(const char* exe_folder, const char* appdata, bool portable);
const char* exe_folder();
const char* data_folder();
// The folder for history and caches: the data folder, or, when no paths
// were chosen (a tool that only set the INI file), where config.ini lives.
// False and empty when neither is known.
bool data_root(char* dst);  // dst holds MAX_PATH_TEXT
bool is_portable();
const char* config_path();

// ---- The settings record -----------------------------------------------------------
const int SOUND_COUNT = 8;
const int SECRET_TEXT_SIZE = 1600;  // room for a stored "D:" or "X:" value
const int SECRET_PLAIN_LIMIT = 200; // only this much of a secret is ever stored

struct Settings {
  // Net
  char host[128];
  int port;
  int mode;  // 0 auto, 1 TCP only, 2 gateway only
  char gateway[256];
  int proxy_type;  // 0 none, 1 HTTP, 2 SOCKS4, 3 SOCKS5
  char proxy_host[128];
  int proxy_port;
  char proxy_user[64];
  char proxy_pass[64];  // in the clear in memory only
  // Main
  char login[128];
  int save_password;
  int auto_login;
  char password[128];  // in the clear in memory only
  int status;          // 0-6
  char status_text[400];  // UTF-8
  // Ui
  int tabs, enter_sends, popups, popup_online, sort_by_status, hide_offline, show_empty_groups;
  int on_top, start_minimized, autostart, away_minutes, na_minutes, allow_shake;
  int open_on_message, send_typing;
  char font_face[64];
  int font_size, font_bold, font_color;
  int cl_x, cl_y, cl_w, cl_h;
  int mw_x, mw_y, mw_w, mw_h;
  int v11;
  // Sound: sound_on is indexed like the sounds (msg_in, msg_out, online, ...)
  int sound_enabled;
  int sound_on[SOUND_COUNT];
  // Notify
  int notify_enabled, notify_popups, notify_sound, notify_badges;
  int notify_mail, notify_forums, notify_plumora, notify_corvela;
};
extern Settings settings;

// ---- The table ----------------------------------------------------------------------
enum SettingKind : uint8_t {
  SETTING_INT,
  SETTING_TEXT,         // Windows-1251 text
  SETTING_SECRET,       // protected text (protect_secret)
  SETTING_STATUS_TEXT,  // Windows-1251 in the file, UTF-8 in the record
};
enum : uint8_t {
  SETTING_OWNED = 1,      // read and written by its owning module, not by load/save
  SETTING_LOAD_ONLY = 2,  // written by load_settings only (the layout marker)
};
struct SettingSpec {
  const char* section;
  const char* key;
  SettingKind kind;
  uint8_t flags;
  int offset;  // into Settings; -1 for owned keys, which have no field
  int size;    // text field size, or how much a text read takes from the file
  int default_int;
  const char* default_text;
};
const SettingSpec* settings_table(int* count);
const SettingSpec* find_setting(const char* section, const char* key);  // case-insensitive

// The network's server host and gateway URL when none is configured (build settings).
const char* default_server_host();
const char* default_gateway_url();

// Every field at its default.
void settings_defaults(Settings* s);
// Reads every key of the table that is not owned into `settings`, runs the
// layout upgrade and writes the layout marker.
void load_settings();
// Writes the same keys back (not the marker). The save hooks run first: the
// modules that keep a value elsewhere (the session's status, the main
// window's rectangle) copy it into the record there.
void save_settings();
typedef void (*SettingsSaveHook)(Settings* s);
void settings_add_save_hook(SettingsSaveHook hook);  // up to 8, each once

// Owned keys read and written by their owners with the table's default.
int setting_int(const char* section, const char* key);
void setting_text(const char* section, const char* key, char* out, int size);

// ---- Protected secrets ------------------------------------------------------------------
// "D:" + base64 of the system's per-user protection of the first 200 bytes,
// or "X:" + base64 of them scrambled with the build's key where the system
// offers none. Empty stays empty. dst receives at most size - 1 bytes; a
// result that would not fit gives the empty text.
void protect_secret(const char* secret, char* dst, int size);
// The secret back; anything that is not a readable "D:" or "X:" value gives "".
void unprotect_secret(const char* stored, char* dst, int size);
// The "X:" form alone, for systems without protection and for tests.
void protect_secret_scrambled(const char* secret, char* dst, int size);

// ---- Language --------------------------------------------------------------------------
// Sets `english` (foundation/texts.h): the registry value unless portable,
// else Ui/Language, else a first choice ("ru" for an existing login, "en"
// otherwise) that is then saved.
void load_language();
void save_language(bool english_text);

// ---- Registry ---------------------------------------------------------------------------
enum { REGISTRY_USER = 0, REGISTRY_CLASSES = 1 };  // HKEY_CURRENT_USER, HKEY_CLASSES_ROOT
bool write_registry_string(int root, const char* key, const char* value_name, const char* text);
