/*
 * Moves the program's configuration between config.ini and one in-memory record. A single table
 * drives both directions: a row names a section, a key, a kind, a default and the byte offset of
 * its field, so the loops for defaults, loading and saving need no code per key. Rows marked as
 * owned have no field and only supply defaults to setting_int and setting_text, which read the
 * file directly. Secrets pass through unprotect_secret on the way in and protect_secret on the way
 * out. choose_app_paths has to run before anything that reads or writes, because it selects the
 * INI file and the portable flag that the language code checks.
 */
#include "app/settings.h"

#include <cstddef>

#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "platform/platform.h"

// The key text of the "X:" form and the default host come from the build
// (src/app/sources.cmake) so that a fork or a test build can change them
// without touching the code.
#ifndef ZORVI_SCRAMBLE_KEY_TEXT
#error "ZORVI_SCRAMBLE_KEY_TEXT must be set by the build"
#endif
#ifndef ZORVI_DEFAULT_HOST
#error "ZORVI_DEFAULT_HOST must be set by the build"
#endif

// Static storage starts zeroed, so data_folder() returns an empty string until choose_app_paths
// has run; data_root relies on that to detect the case.
AppPaths app_paths;
Settings settings;

// ---- Paths -----------------------------------------------------------------------------

void choose_app_paths(const char* exe, const char* appdata, bool portable) {
  text_copy(app_paths.exe_folder, exe, sizeof app_paths.exe_folder);
  app_paths.portable = portable;
  // Without a usable APPDATA the data goes beside the program, but the portable flag stays false,
  // so the language is still read from and written to the registry.
  if (!portable && appdata && appdata[0]) {
    path_join(app_paths.data_folder, appdata, "Zorvi");
  } else {
    path_join(app_paths.data_folder, app_paths.exe_folder, "Data");
  }
  path_join(app_paths.config_path, app_paths.data_folder, "config.ini");
  // From here on the ini_ calls in this module work on this path, so loading the language or the
  // settings has to come later.
  ini_set_file(app_paths.config_path);
}

const char* exe_folder() { return app_paths.exe_folder; }
const char* data_folder() { return app_paths.data_folder; }

bool data_root(char* dst) {
  const char* root = data_folder();
  if (root && *root) {
    text_copy(dst, root, MAX_PATH_TEXT);
    return true;
  }
  // Fallback for a process that only called ini_set_file: take the folder part of the INI path.
  const char* ini = ini_file();
  int cut = -1;
  for (int i = 0; ini && ini[i]; ++i)
    if (ini[i] == '\\' || ini[i] == '/') cut = i;
  // A cut of -1 means no separator at all, and 0 means nothing stands before it; neither leaves a
  // folder name.
  if (cut <= 0) {
    dst[0] = 0;
    return false;
  }
  // The size includes the terminator, so cut + 1 keeps exactly the characters before the
  // separator: for "C:\d\config.ini" cut is 4 and the copy is "C:\d".
  text_copy(dst, ini, cut + 1 > MAX_PATH_TEXT ? MAX_PATH_TEXT : cut + 1);
  return true;
}
bool is_portable() { return app_paths.portable; }
const char* config_path() { return app_paths.config_path; }

// ---- The table ---------------------------------------------------------------------------

const char* default_server_host() { return ZORVI_DEFAULT_HOST; }
// Adjacent literals are joined at compile time. The Gateway row of the table spells the same URL,
// so change both together.
const char* default_gateway_url() { return "http://" ZORVI_DEFAULT_HOST "/api/"; }

// sizeof does not evaluate its operand, so the null pointer is never followed.
#define FIELD_SIZE(field) (int)sizeof(((Settings*)nullptr)->field)
#define INT_KEY(section, key, field, value) \
  { section, key, SETTING_INT, 0, (int)offsetof(Settings, field), 0, value, nullptr }
#define TEXT_KEY(section, key, field, value) \
  { section, key, SETTING_TEXT, 0, (int)offsetof(Settings, field), FIELD_SIZE(field), 0, value }
#define SECRET_KEY(section, key, field) \
  { section, key, SETTING_SECRET, 0, (int)offsetof(Settings, field), FIELD_SIZE(field), 0, "" }
// Addresses one element of sound_on as if it were a field of its own: index 2 lies 2 * sizeof(int)
// bytes after the start of the array. The indexes must stay below SOUND_COUNT.
#define SOUND_KEY(key, index, value)                                                           \
  { "Sound", key, SETTING_INT, 0, (int)(offsetof(Settings, sound_on) + (index) * sizeof(int)), 0, \
    value, nullptr }
// The offset of -1 marks a row without a field. Loops over the table must skip it before calling
// int_field or text_field, which would otherwise point in front of the record.
#define OWNED_INT(section, key, value) { section, key, SETTING_INT, SETTING_OWNED, -1, 0, value, nullptr }
#define OWNED_TEXT(section, key, size) { section, key, SETTING_TEXT, SETTING_OWNED, -1, size, 0, "" }

// A row's kind must match the type of its field, because the accessors cast without checking. The
// table is static, so pointers handed out by find_setting and settings_table stay valid.
static const SettingSpec setting_specs[] = {
    TEXT_KEY("Net", "Host", host, ZORVI_DEFAULT_HOST),
    INT_KEY("Net", "Port", port, 5190),
    INT_KEY("Net", "Mode", mode, 0),
    TEXT_KEY("Net", "Gateway", gateway, "http://" ZORVI_DEFAULT_HOST "/api/"),
    INT_KEY("Net", "ProxyType", proxy_type, 0),
    TEXT_KEY("Net", "ProxyHost", proxy_host, ""),
    INT_KEY("Net", "ProxyPort", proxy_port, 3128),
    TEXT_KEY("Net", "ProxyUser", proxy_user, ""),
    SECRET_KEY("Net", "ProxyPass", proxy_pass),
    OWNED_TEXT("Net", "UpdateBase", 300),

    TEXT_KEY("Main", "Login", login, ""),
    INT_KEY("Main", "SavePassword", save_password, 1),
    INT_KEY("Main", "AutoLogin", auto_login, 0),
    SECRET_KEY("Main", "Password", password),
    INT_KEY("Main", "Status", status, 0),
    {"Main", "StatusText", SETTING_STATUS_TEXT, 0, (int)offsetof(Settings, status_text), 1600, 0, ""},
    OWNED_TEXT("Main", "PendingAdd", 32),

    INT_KEY("Ui", "Tabs", tabs, 1),
    INT_KEY("Ui", "EnterSends", enter_sends, 1),
    INT_KEY("Ui", "Popups", popups, 1),
    INT_KEY("Ui", "PopupOnline", popup_online, 0),
    INT_KEY("Ui", "SortByStatus", sort_by_status, 1),
    INT_KEY("Ui", "HideOffline", hide_offline, 0),
    INT_KEY("Ui", "ShowEmptyGroups", show_empty_groups, 1),
    INT_KEY("Ui", "OnTop", on_top, 0),
    INT_KEY("Ui", "StartMinimized", start_minimized, 0),
    INT_KEY("Ui", "Autostart", autostart, 0),
    INT_KEY("Ui", "AwayMinutes", away_minutes, 10),
    INT_KEY("Ui", "NAMinutes", na_minutes, 30),
    INT_KEY("Ui", "AllowShake", allow_shake, 1),
    INT_KEY("Ui", "OpenOnMessage", open_on_message, 0),
    INT_KEY("Ui", "SendTyping", send_typing, 1),
    TEXT_KEY("Ui", "FontFace", font_face, "Tahoma"),
    INT_KEY("Ui", "FontSize", font_size, 9),
    INT_KEY("Ui", "FontBold", font_bold, 0),
    INT_KEY("Ui", "FontColor", font_color, 0x202020),
    INT_KEY("Ui", "ClX", cl_x, -1),
    INT_KEY("Ui", "ClY", cl_y, -1),
    INT_KEY("Ui", "ClW", cl_w, 230),
    INT_KEY("Ui", "ClH", cl_h, 580),
    INT_KEY("Ui", "MwX", mw_x, -1),
    INT_KEY("Ui", "MwY", mw_y, -1),
    INT_KEY("Ui", "MwW", mw_w, 610),
    INT_KEY("Ui", "MwH", mw_h, 540),
    {"Ui", "V11", SETTING_INT, SETTING_LOAD_ONLY, (int)offsetof(Settings, v11), 0, 0, nullptr},
    OWNED_TEXT("Ui", "Language", 16),
    OWNED_INT("Ui", "SidePanel", 0),

    INT_KEY("Sound", "Enabled", sound_enabled, 1),
    SOUND_KEY("SndMsgIn", 0, 1),
    SOUND_KEY("SndMsgOut", 1, 0),
    SOUND_KEY("SndOnline", 2, 1),
    SOUND_KEY("SndOffline", 3, 1),
    SOUND_KEY("SndAuth", 4, 1),
    SOUND_KEY("SndBuzz", 5, 1),
    SOUND_KEY("SndMail", 6, 1),
    SOUND_KEY("SndError", 7, 1),

    INT_KEY("Notify", "Enabled", notify_enabled, 1),
    INT_KEY("Notify", "Popups", notify_popups, 1),
    INT_KEY("Notify", "Sound", notify_sound, 1),
    INT_KEY("Notify", "Badges", notify_badges, 1),
    INT_KEY("Notify", "Mail", notify_mail, 1),
    INT_KEY("Notify", "Forums", notify_forums, 1),
    INT_KEY("Notify", "Plumora", notify_plumora, 1),
    INT_KEY("Notify", "Corvela", notify_corvela, 1),

    OWNED_INT("Corvela", "Sex", 0),
    OWNED_INT("Corvela", "Age1", 18),
    OWNED_INT("Corvela", "Age2", 35),
};

const SettingSpec* settings_table(int* count) {
  *count = (int)(sizeof setting_specs / sizeof setting_specs[0]);
  return setting_specs;
}

// Returns null for a pair the table does not hold; callers have to provide their own fallback.
const SettingSpec* find_setting(const char* section, const char* key) {
  for (const SettingSpec& spec : setting_specs) {
    if (text_equal_nocase(spec.section, section) && text_equal_nocase(spec.key, key)) return &spec;
  }
  return nullptr;
}

static int* int_field(Settings* s, const SettingSpec& spec) {
  return (int*)((char*)s + spec.offset);
}
static char* text_field(Settings* s, const SettingSpec& spec) { return (char*)s + spec.offset; }

void settings_defaults(Settings* s) {
  // Secrets, the status text and the sound array need this fill: the first two have no branch in
  // the loop below and get their empty default from it.
  mem_fill(s, 0, (int)sizeof *s);
  for (const SettingSpec& spec : setting_specs) {
    if (spec.offset < 0) continue;
    if (spec.kind == SETTING_INT) {
      *int_field(s, spec) = spec.default_int;
    } else if (spec.kind == SETTING_TEXT) {
      text_copy(text_field(s, spec), spec.default_text, spec.size);
    }
  }
}

// ---- Load and save ------------------------------------------------------------------------

static const int MAX_SAVE_HOOKS = 8;
static SettingsSaveHook save_hooks[MAX_SAVE_HOOKS];
static int save_hook_count;

// Adding the same hook twice keeps one entry, and a null hook or one beyond the eight slots is
// ignored. Hooks run in the order they were added.
void settings_add_save_hook(SettingsSaveHook hook) {
  for (int i = 0; i < save_hook_count; i++) {
    if (save_hooks[i] == hook) return;
  }
  if (hook && save_hook_count < MAX_SAVE_HOOKS) save_hooks[save_hook_count++] = hook;
}

void load_settings() {
  Settings* s = &settings;
  settings_defaults(s);
  char raw[SECRET_TEXT_SIZE];
  for (const SettingSpec& spec : setting_specs) {
    if (spec.offset < 0) continue;
    switch (spec.kind) {
      case SETTING_INT:
        *int_field(s, spec) = ini_read_int(spec.section, spec.key, spec.default_int);
        break;
      case SETTING_TEXT:
        ini_read_string(spec.section, spec.key, spec.default_text, text_field(s, spec), spec.size);
        break;
      case SETTING_SECRET:
        // The stored form is longer than the secret itself, so it is read into raw and only the
        // recovered text goes into the smaller field.
        ini_read_string(spec.section, spec.key, "", raw, sizeof raw);
        unprotect_secret(raw, text_field(s, spec), spec.size);
        break;
      case SETTING_STATUS_TEXT:
        ini_read_string(spec.section, spec.key, "", raw, sizeof raw);
        local_to_utf8(s->status_text, sizeof s->status_text, raw);
        break;
    }
  }
  // Done after the loop, when both values are known: a password still in the file is not kept in
  // the record if saving is switched off.
  if (!s->save_password) mem_fill(s->password, 0, sizeof s->password);
  // The own status is signed in with; "offline" and unknown codes mean online.
  if (s->status < 0 || s->status > 6) s->status = 0;
  // Older layouts had a narrower conversation window than the tabs need.
  if (s->mw_w < 610 && s->v11 == 0) {
    // A window of 500 by 400 becomes 610 by 540, one of 500 by 600 becomes 610 by 600. The height
    // is only looked at when the width was too small.
    s->mw_w = 610;
    if (s->mw_h < 540) s->mw_h = 540;
  }
  // The marker makes the widening a one-time step: a user who later narrows the window keeps that
  // width. It is written here because save_settings skips load-only rows.
  s->v11 = 1;
  ini_write_int("Ui", "V11", 1);
}

void save_settings() {
  // Hooks change the record itself, so they must finish before the loop below reads the fields.
  for (int i = 0; i < save_hook_count; i++) save_hooks[i](&settings);
  Settings* s = &settings;
  char raw[SECRET_TEXT_SIZE];
  for (const SettingSpec& spec : setting_specs) {
    if (spec.offset < 0 || (spec.flags & SETTING_LOAD_ONLY)) continue;
    switch (spec.kind) {
      case SETTING_INT:
        ini_write_int(spec.section, spec.key, *int_field(s, spec));
        break;
      case SETTING_TEXT:
        ini_write_string(spec.section, spec.key, text_field(s, spec));
        break;
      case SETTING_SECRET:
        raw[0] = 0;
        // The offset singles out the account password among the secret rows. With save_password
        // off, raw stays empty and overwrites any stored password, while the proxy password is
        // saved regardless.
        if (spec.offset != (int)offsetof(Settings, password) || s->save_password) {
          protect_secret(text_field(s, spec), raw, sizeof raw);
        }
        ini_write_string(spec.section, spec.key, raw);
        break;
      case SETTING_STATUS_TEXT:
        utf8_to_local(raw, sizeof raw, s->status_text);
        ini_write_string(spec.section, spec.key, raw);
        break;
    }
  }
}

// Reads the file on each call, not the record, so it works for owned keys that have no field. A
// key missing from the table falls back to 0.
int setting_int(const char* section, const char* key) {
  const SettingSpec* spec = find_setting(section, key);
  return ini_read_int(section, key, spec ? spec->default_int : 0);
}

void setting_text(const char* section, const char* key, char* out, int size) {
  const SettingSpec* spec = find_setting(section, key);
  // Integer rows carry a null default_text, so the empty string also covers a text read of such a
  // key.
  const char* fallback = spec && spec->default_text ? spec->default_text : "";
  ini_read_string(section, key, fallback, out, size);
}

// ---- Protected secrets ----------------------------------------------------------------------

// The scramble's fixed numbers. Values stored by other builds need not be
// readable, so these may change together with the key text.
static const unsigned KEY_POSITION_MULTIPLIER = 0x1F;
static const unsigned OUTPUT_POSITION_MULTIPLIER = 0x0D;
static const uint32_t KEY_CONSTANT = 0x6C3A91E5u;
static const int DPAPI_BLOB_LIMIT = 1399;

// Builds the 16 key bytes from the build's text, the position and the constant. Text beyond 16
// characters is ignored and a shorter one is padded with zero bytes. The constant's four bytes are
// used in turn, lowest first, so position 5 takes its second byte, 0x91.
static void scramble_key(unsigned char key[16]) {
  const char* text = ZORVI_SCRAMBLE_KEY_TEXT;
  int length = text_length(text);
  for (int j = 0; j < 16; j++) {
    unsigned char byte = j < length ? (unsigned char)text[j] : 0;
    key[j] = (unsigned char)(byte ^ (unsigned char)(j * KEY_POSITION_MULTIPLIER) ^
                             (unsigned char)(KEY_CONSTANT >> (8 * (j & 3))));
  }
}

// XOR with a key and a position byte is its own inverse.
static void scramble(unsigned char* bytes, int n) {
  unsigned char key[16];
  scramble_key(key);
  for (int i = 0; i < n; i++) {
    // The key repeats every 16 bytes while the position byte wraps at 256: byte 20 uses key[4] and
    // 20 * 13 = 260, which is cut to 4.
    bytes[i] ^= (unsigned char)(key[i & 15] ^ (unsigned char)(i * OUTPUT_POSITION_MULTIPLIER));
  }
}

// Each started group of three bytes takes four characters: 3 bytes give 4, 4 bytes give 8.
static int base64_length(int n) { return (n + 2) / 3 * 4; }

// prefix + base64 of bytes into dst, or false when it does not fit.
static bool write_prefixed(const char* prefix, const unsigned char* bytes, int n, char* dst, int size) {
  // The 2 is the prefix, and >= keeps a byte for the terminator. With a size of 1600, 1197 bytes
  // fit (2 + 1596 = 1598) and 1198 do not (2 + 1600). On failure dst is left untouched.
  if (2 + base64_length(n) >= size) return false;
  dst[0] = prefix[0];
  dst[1] = prefix[1];
  base64_encode(bytes, n, dst + 2, size - 2);
  return true;
}

void protect_secret_scrambled(const char* secret, char* dst, int size) {
  if (size <= 0) return;
  dst[0] = 0;
  int n = text_length(secret);
  if (n == 0) return;
  // Longer secrets are cut, which also bounds the result: 200 bytes become 268 characters plus the
  // prefix, so a dst of 271 bytes holds any value.
  if (n > SECRET_PLAIN_LIMIT) n = SECRET_PLAIN_LIMIT;
  unsigned char bytes[SECRET_PLAIN_LIMIT];
  mem_copy(bytes, secret, n);
  scramble(bytes, n);
  if (!write_prefixed("X:", bytes, n, dst, size)) dst[0] = 0;
  mem_fill(bytes, 0, sizeof bytes);
}

// Prefers the system's protection and falls back to the scrambled form when that is unavailable,
// fails or yields a blob too large for dst. The prefix records which way was taken, so
// unprotect_secret needs no other hint.
void protect_secret(const char* secret, char* dst, int size) {
  if (size <= 0) return;
  dst[0] = 0;
  int n = text_length(secret);
  if (n == 0) return;
  if (n > SECRET_PLAIN_LIMIT) n = SECRET_PLAIN_LIMIT;
  if (platform_protect_available()) {
    unsigned char* blob = nullptr;
    int blob_length = 0;
    if (platform_protect(secret, n, &blob, &blob_length)) {
      bool written = blob_length <= DPAPI_BLOB_LIMIT && write_prefixed("D:", blob, blob_length, dst, size);
      // The blob belongs to this function once platform_protect succeeds, so it is freed whether
      // or not it fitted.
      mem_free(blob);
      if (written) return;
    }
  }
  protect_secret_scrambled(secret, dst, size);
}

void unprotect_secret(const char* stored, char* dst, int size) {
  if (size <= 0) return;
  dst[0] = 0;
  // The length test comes first so that the prefix is complete before it is examined.
  if (!stored || text_length(stored) < 2 || stored[1] != ':') return;
  if (stored[0] != 'X' && stored[0] != 'D') return;
  unsigned char bytes[SECRET_TEXT_SIZE];
  int n = base64_decode(stored + 2, bytes, sizeof bytes);
  if (n <= 0) return;
  if (stored[0] == 'X') {
    scramble(bytes, n);
    // Cuts to the receiving field: a 200-byte secret read into a 128-byte field keeps 127 bytes
    // and the terminator.
    int keep = n < size - 1 ? n : size - 1;
    mem_copy(dst, bytes, keep);
    dst[keep] = 0;
  } else {
    unsigned char* plain = nullptr;
    int plain_length = 0;
    // If the system cannot recover the value, dst keeps the empty string set at the top.
    if (platform_unprotect(bytes, n, &plain, &plain_length)) {
      int keep = plain_length < size - 1 ? plain_length : size - 1;
      if (keep > 0) mem_copy(dst, plain, keep);
      dst[keep] = 0;
      // Wiped before the release so the secret does not linger in freed memory.
      mem_fill(plain, 0, plain_length);
      mem_free(plain);
    }
  }
  // After the "X:" branch this buffer holds the secret in the clear.
  mem_fill(bytes, 0, sizeof bytes);
}

// ---- Language ------------------------------------------------------------------------------

static const char* const LANGUAGE_KEY = "Software\\Zorvi";

void load_language() {
  char value[16] = "";
  // A portable copy leaves the registry out here and in save_language, so its choice travels with
  // its own config.ini.
  if (!is_portable()) platform_registry_read(REGISTRY_USER, LANGUAGE_KEY, "Language", value, sizeof value);
  if (!value[0]) ini_read_string("Ui", "Language", "", value, sizeof value);
  if (!value[0]) {
    char login[128];
    // Read straight from the file because WinMain calls this before load_settings, when
    // settings.login is still empty.
    ini_read_string("Main", "Login", "", login, sizeof login);
    english = login[0] == 0;
    // Stored at once so that the next start finds a value; otherwise a login entered meanwhile
    // would switch the language to Russian.
    save_language(english);
    return;
  }
  // Any stored value other than "en" selects Russian.
  english = text_equal(value, "en");
}

// Only stores the choice; the caller sets `english`. Both places must be written because
// load_language asks the registry first, and an old value there would override config.ini.
void save_language(bool english_text) {
  const char* value = english_text ? "en" : "ru";
  ini_write_string("Ui", "Language", value);
  if (!is_portable()) write_registry_string(REGISTRY_USER, LANGUAGE_KEY, "Language", value);
}

bool write_registry_string(int root, const char* key, const char* value_name, const char* text) {
  return platform_registry_write(root, key, value_name, text);
}
