// The configuration against real config.ini files: defaults, a sample file
// written the way older versions and users leave it, the round trip, the
// layout upgrade, both protected forms and the language choice.
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "platform/platform.h"
#include "unit/app/temp_folder.h"

namespace {

// gtest builds a new fixture object for each test, so each one works in its own TempFolder. The
// settings record and the english flag are globals and outlive the fixture, so a test that depends
// on them has to set them itself.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Portable: the registry stays out of the way unless a test asks for it.
    choose_app_paths(folder.path(), nullptr, true);
    // Made here so that write_config and save_settings have a folder for config.ini. If this
    // ASSERT fails, gtest skips the test body.
    ASSERT_TRUE(make_dir(data_folder()));
  }
  // The looping tests rely on each call replacing the whole file: in LayoutUpgradeRunsOnce, an
  // earlier V11=1 left in place would switch off the upgrade for the next case. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void write_config(const char* text) {
    ASSERT_TRUE(write_file(config_path(), text, text_length(text), false));
  }
  // Returns the raw bytes of the whole file, so a search also covers keys no test names. An
  // unreadable file gives an empty string. The buffer belongs to the caller and is released here
  // after the copy is made.
  std::string config_text() {
    int length = 0;
    char* bytes = read_whole_file(config_path(), &length);
    std::string text = bytes ? std::string(bytes, length) : std::string();
    mem_free(bytes);
    return text;
  }
  // Asks ini_read_string instead of the settings record, so a test sees what was stored and not
  // what is in memory. The "<absent>" fallback keeps a missing key apart from one stored empty, a
  // difference that SavePasswordOffWritesThePasswordEmpty depends on.
  std::string read(const char* section, const char* key, const char* fallback = "<absent>") {
    char value[2000];
    ini_read_string(section, key, fallback, value, sizeof value);
    return value;
  }
  TempFolder folder;
};

// No config.ini is written first, so every value after the load has to come from the defaults.
// Each number is checked twice, once in the table and once where the program reads it, which
// catches a default that never reaches its field.
TEST_F(SettingsTest, MissingFileGivesTheDocumentedDefaults) {
  load_settings();
  struct Case {
    const char* section;
    const char* key;
    int value;
  } cases[] = {
      {"Net", "Port", 5190},         {"Net", "Mode", 0},           {"Net", "ProxyType", 0},
      {"Net", "ProxyPort", 3128},    {"Main", "SavePassword", 1},  {"Main", "AutoLogin", 0},
      {"Main", "Status", 0},         {"Ui", "Tabs", 1},            {"Ui", "EnterSends", 1},
      {"Ui", "Popups", 1},           {"Ui", "PopupOnline", 0},     {"Ui", "SortByStatus", 1},
      {"Ui", "HideOffline", 0},      {"Ui", "ShowEmptyGroups", 1}, {"Ui", "OnTop", 0},
      {"Ui", "StartMinimized", 0},   {"Ui", "Autostart", 0},       {"Ui", "AwayMinutes", 10},
      {"Ui", "NAMinutes", 30},       {"Ui", "AllowShake", 1},      {"Ui", "OpenOnMessage", 0},
      {"Ui", "SendTyping", 1},       {"Ui", "FontSize", 9},        {"Ui", "FontBold", 0},
      {"Ui", "FontColor", 2105376},  {"Ui", "ClX", -1},            {"Ui", "ClY", -1},
      {"Ui", "ClW", 230},            {"Ui", "ClH", 580},           {"Ui", "MwX", -1},
      {"Ui", "MwY", -1},             {"Ui", "MwW", 610},           {"Ui", "MwH", 540},
      {"Ui", "SidePanel", 0},        {"Sound", "Enabled", 1},      {"Sound", "SndMsgIn", 1},
      {"Sound", "SndMsgOut", 0},     {"Sound", "SndOnline", 1},    {"Sound", "SndOffline", 1},
      {"Sound", "SndAuth", 1},       {"Sound", "SndBuzz", 1},      {"Sound", "SndMail", 1},
      {"Sound", "SndError", 1},      {"Notify", "Enabled", 1},     {"Notify", "Popups", 1},
      {"Notify", "Sound", 1},        {"Notify", "Badges", 1},      {"Notify", "Mail", 1},
      {"Notify", "Forums", 1},       {"Notify", "Plumora", 1},     {"Notify", "Corvela", 1},
      {"Corvela", "Sex", 0},         {"Corvela", "Age1", 18},      {"Corvela", "Age2", 35},
  };
  for (const Case& c : cases) {
    const SettingSpec* spec = find_setting(c.section, c.key);
    // Has to be an ASSERT, because the next lines dereference spec and a misspelled key would
    // otherwise crash the whole run.
    ASSERT_NE(spec, nullptr) << c.section << "/" << c.key;
    EXPECT_EQ(spec->kind, SETTING_INT) << c.key;
    EXPECT_EQ(spec->default_int, c.value) << c.section << "/" << c.key;
    // An offset of zero or more is the byte position of an int inside Settings. A negative offset
    // marks a key without a field, such as Corvela/Age1, which is looked up with setting_int when
    // needed.
    if (spec->offset >= 0) {
      EXPECT_EQ(*(const int*)((const char*)&settings + spec->offset), c.value) << c.section << "/" << c.key;
    } else {
      EXPECT_EQ(setting_int(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
  }
  EXPECT_STREQ(settings.font_face, "Tahoma");
  EXPECT_STREQ(settings.host, default_server_host());
  EXPECT_STREQ(settings.gateway, (std::string("http://") + default_server_host() + "/api/").c_str());
  EXPECT_STREQ(settings.login, "");
  EXPECT_STREQ(settings.password, "");
  EXPECT_STREQ(settings.proxy_pass, "");
  EXPECT_STREQ(settings.status_text, "");
  // Index 1 is the sent-message sound, the one entry that starts switched off, in line with
  // SndMsgOut being 0 in the list above.
  for (int i = 0; i < SOUND_COUNT; i++) EXPECT_EQ(settings.sound_on[i], i == 1 ? 0 : 1) << i;
}

// Compares each pair of specs once. Two equal names would share one value in the file, and two
// overlapping fields would overwrite each other on load. Names are compared without case, so
// "Port" and "port" would count as the same key.
TEST_F(SettingsTest, EveryKeyOfTheTableIsDistinctAndFieldsDoNotOverlap) {
  int count = 0;
  const SettingSpec* table = settings_table(&count);
  for (int i = 0; i < count; i++) {
    for (int j = i + 1; j < count; j++) {
      EXPECT_FALSE(text_equal_nocase(table[i].section, table[j].section) &&
                   text_equal_nocase(table[i].key, table[j].key))
          << table[i].section << "/" << table[i].key;
      // A key without a field takes no bytes in the record, so only the name check above applies
      // to it.
      if (table[i].offset < 0 || table[j].offset < 0) continue;
      // The size column is used only for ordinary text. An int counts as 4 bytes and the status
      // text as a fixed 400, so a change to either type has to be repeated here.
      int size_i = table[i].kind == SETTING_INT ? 4 : table[i].kind == SETTING_STATUS_TEXT ? 400 : table[i].size;
      int size_j = table[j].kind == SETTING_INT ? 4 : table[j].kind == SETTING_STATUS_TEXT ? 400 : table[j].size;
      // Fields that merely touch are apart. An int at offset 8 ends at 12, so a neighbour at 12
      // passes, while another int at 10 fails both comparisons.
      bool apart = table[i].offset + size_i <= table[j].offset || table[j].offset + size_j <= table[i].offset;
      EXPECT_TRUE(apart) << table[i].key << " and " << table[j].key;
    }
    if (table[i].offset >= 0) {
      EXPECT_LE(table[i].offset + (table[i].kind == SETTING_INT ? 4 : 1), (int)sizeof(Settings));
    }
  }
}

TEST_F(SettingsTest, SampleFileFromAnOlderInstallation) {
  // The stored form is produced at run time, so the sample stays valid if the scrambling changes.
  // The scrambled form is used because, unlike the "D:" form, it does not depend on what the
  // system offers.
  char scrambled_proxy[200];
  protect_secret_scrambled("proxy-secret", scrambled_proxy, sizeof scrambled_proxy);
  std::string sample =
      "[Net]\r\nHost=chat.example.org\r\nPort=6000\r\nMode=2\r\nProxyType=3\r\nProxyHost=10.0.0.1\r\n"
      "ProxyUser=bob\r\nProxyPass=" + std::string(scrambled_proxy) + "\r\n"
      "[Main]\r\nLogin=123456\r\nSavePassword=0\r\nPassword=X:AAAA\r\nStatus=9\r\n"
      "StatusText=Привет, мир\r\n"
      "[Ui]\r\nFontFace=Verdana\r\nClW=300\r\nOnTop=1\r\n"
      "[Sound]\r\nSndBuzz=0\r\n";
  write_config(sample.c_str());
  load_settings();
  EXPECT_STREQ(settings.host, "chat.example.org");
  EXPECT_EQ(settings.port, 6000);
  EXPECT_EQ(settings.mode, 2);
  EXPECT_EQ(settings.proxy_type, 3);
  EXPECT_STREQ(settings.proxy_host, "10.0.0.1");
  EXPECT_STREQ(settings.proxy_user, "bob");
  EXPECT_STREQ(settings.proxy_pass, "proxy-secret");
  EXPECT_STREQ(settings.login, "123456");
  EXPECT_EQ(settings.save_password, 0);
  EXPECT_STREQ(settings.password, "") << "a password is ignored while SavePassword is 0";
  EXPECT_EQ(settings.status, 0) << "a status above 6 signs in online";
  EXPECT_STREQ(settings.status_text, u8"Привет, мир");
  EXPECT_STREQ(settings.font_face, "Verdana");
  EXPECT_EQ(settings.cl_w, 300);
  EXPECT_EQ(settings.on_top, 1);
  // Index 5 is SndBuzz, which the sample sets to 0. Index 0 is not mentioned in the sample and
  // stays on, so loading one sound must not disturb the others.
  EXPECT_EQ(settings.sound_on[5], 0);
  EXPECT_EQ(settings.sound_on[0], 1);
  // Keys the file lacks keep their defaults.
  EXPECT_EQ(settings.proxy_port, 3128);
  EXPECT_EQ(settings.away_minutes, 10);
}

// Only a well-formed protected value gives a password back. Anything else reads as empty and is
// never handed on as it stands, so a password typed into the file by hand does not work.
TEST_F(SettingsTest, StoredPasswordForms) {
  char scrambled[200];
  protect_secret_scrambled("hunter2", scrambled, sizeof scrambled);
  struct Case {
    std::string stored;
    const char* expected;
  } cases[] = {
      {scrambled, "hunter2"},
      {"hunter2", ""},           // plain text without a prefix
      {"x:aHVudGVyMg==", ""},    // the prefix is case-sensitive
      {"X:", ""},                // nothing after the prefix
      {"D:!!!!", ""},            // not base64 at all
      {"D:AAECAwQFBgcICQ==", ""} // not a protected blob
  };
  for (const Case& c : cases) {
    // SavePassword=1 is needed, because with 0 the password is ignored and each rejected form
    // would pass for the wrong reason. The first case leaves "hunter2" in settings, so the empty
    // results after it also show that a load drops the old password.
    write_config(("[Main]\r\nSavePassword=1\r\nPassword=" + c.stored + "\r\n").c_str());
    load_settings();
    EXPECT_STREQ(settings.password, c.expected) << c.stored;
  }
}

// Six is the last code accepted. The values 7 and 9, the negative -3 and the non-numeric "abc" all
// end as 0, so code that uses the status after a load can count on the range 0 to 6.
TEST_F(SettingsTest, StatusCodesAboveSixReadAsOnline) {
  struct Case {
    const char* stored;
    int expected;
  } cases[] = {{"0", 0}, {"5", 5}, {"6", 6}, {"7", 0}, {"9", 0}, {"-3", 0}, {"abc", 0}};
  for (const Case& c : cases) {
    write_config((std::string("[Main]\r\nStatus=") + c.stored + "\r\n").c_str());
    load_settings();
    EXPECT_EQ(settings.status, c.expected) << c.stored;
  }
}

TEST_F(SettingsTest, RoundTripKeepsEveryValueAndNoSecretInTheClear) {
  load_settings();
  // Starting from loaded defaults means that fields not set below still hold sensible values, and
  // the comparison at the end can cover the whole table.
  Settings wanted = settings;
  text_copy(wanted.host, "host.example", sizeof wanted.host);
  wanted.port = 7001;
  wanted.mode = 1;
  text_copy(wanted.gateway, "https://gw.example/x/", sizeof wanted.gateway);
  wanted.proxy_type = 2;
  text_copy(wanted.proxy_host, "proxy.example", sizeof wanted.proxy_host);
  wanted.proxy_port = 1080;
  text_copy(wanted.proxy_user, "alice", sizeof wanted.proxy_user);
  text_copy(wanted.proxy_pass, "pr0xy-pass", sizeof wanted.proxy_pass);
  text_copy(wanted.login, "user@example.org", sizeof wanted.login);
  wanted.save_password = 1;
  wanted.auto_login = 1;
  text_copy(wanted.password, "s3cret password", sizeof wanted.password);
  wanted.status = 4;
  text_copy(wanted.status_text, u8"Занят до вечера", sizeof wanted.status_text);
  wanted.tabs = 0;
  wanted.enter_sends = 0;
  wanted.hide_offline = 1;
  wanted.autostart = 1;
  wanted.away_minutes = 0;
  text_copy(wanted.font_face, "Arial", sizeof wanted.font_face);
  wanted.font_color = 0xFF00FF;
  wanted.cl_x = 10;
  // A negative coordinate other than the default -1 has to survive the trip through text, as the
  // sign is part of the stored number.
  wanted.cl_y = -20;
  wanted.cl_w = 250;
  wanted.cl_h = 700;
  wanted.mw_w = 800;
  wanted.sound_enabled = 0;
  wanted.sound_on[1] = 1;
  wanted.sound_on[7] = 0;
  wanted.notify_plumora = 0;
  // save_settings takes no argument and writes the global record. The separate copy in wanted
  // remains untouched as the reference for the comparison.
  settings = wanted;
  save_settings();

  std::string text = config_text();
  // Only a piece of each secret is searched for, "s3cret" out of "s3cret password", so a value
  // that is stored partly readable fails as well.
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("pr0xy"), std::string::npos) << text;

  // Clears the record before loading. Without this, a key that was never written could still
  // compare equal, because its value would be left over from before the save.
  settings_defaults(&settings);
  load_settings();
  int count = 0;
  const SettingSpec* table = settings_table(&count);
  // Driven by the table, so a field added there is compared without a change here. Ints are
  // compared by value and the rest as C strings, so bytes after the terminator do not matter.
  for (int i = 0; i < count; i++) {
    const SettingSpec& spec = table[i];
    if (spec.offset < 0) continue;
    const char* got = (const char*)&settings + spec.offset;
    const char* expected = (const char*)&wanted + spec.offset;
    if (spec.kind == SETTING_INT) {
      EXPECT_EQ(*(const int*)got, *(const int*)expected) << spec.key;
    } else {
      EXPECT_STREQ(got, expected) << spec.key;
    }
  }
  EXPECT_EQ(read("Main", "StatusText"), "Занят до вечера") << "stored in Windows-1251";
}

TEST_F(SettingsTest, SavePasswordOffWritesThePasswordEmpty) {
  // The file starts with a stored password, so the test shows that an old one is wiped and not
  // just that a new one is withheld. The key itself stays, with an empty value, or read would
  // return "<absent>".
  write_config("[Main]\r\nPassword=X:c29tZXRoaW5n\r\n");
  load_settings();
  settings.save_password = 0;
  text_copy(settings.password, "typed this session", sizeof settings.password);
  save_settings();
  EXPECT_EQ(read("Main", "Password"), "");
  EXPECT_EQ(read("Main", "SavePassword"), "0");
}

// A narrow width sets off the upgrade, which raises values but does not lower them: 500x400
// becomes 610x540, while 500x700 becomes 610x700. A low height alone changes nothing, so 900x400
// stays. With V11=1 already in the file, even 500x400 is kept. Each case ends with the marker
// written.
TEST_F(SettingsTest, LayoutUpgradeRunsOnce) {
  struct Case {
    const char* file;
    int width, height;
  } cases[] = {
      {"[Ui]\r\nMwW=500\r\nMwH=400\r\n", 610, 540},
      {"[Ui]\r\nMwW=500\r\nMwH=700\r\n", 610, 700},
      {"[Ui]\r\nMwW=500\r\nMwH=400\r\nV11=1\r\n", 500, 400},
      {"[Ui]\r\nMwW=900\r\nMwH=400\r\n", 900, 400},
  };
  for (const Case& c : cases) {
    write_config(c.file);
    load_settings();
    EXPECT_EQ(settings.mw_w, c.width) << c.file;
    EXPECT_EQ(settings.mw_h, c.height) << c.file;
    EXPECT_EQ(read("Ui", "V11"), "1") << c.file;
  }
  // Once the marker is written a narrow window chosen later stays narrow.
  ini_write_int("Ui", "MwW", 500);
  ini_write_int("Ui", "MwH", 400);
  load_settings();
  EXPECT_EQ(settings.mw_w, 500);
  EXPECT_EQ(settings.mw_h, 400);
}

TEST_F(SettingsTest, SaveLeavesOwnedKeysAndTheMarkerAlone) {
  write_config("[Main]\r\nPendingAdd=777\r\n[Ui]\r\nLanguage=ru\r\nSidePanel=1\r\n[Net]\r\nUpdateBase=http://u/\r\n"
               "[Corvela]\r\nAge1=21\r\n[Groups]\r\ng5_1=1\r\n");
  load_settings();
  // load_settings has just written the marker, and a null value removes the key again. The
  // "<absent>" expected below then shows that save_settings does not put it back; only loading
  // does.
  ini_write_string("Ui", "V11", nullptr);
  save_settings();
  EXPECT_EQ(read("Main", "PendingAdd"), "777");
  EXPECT_EQ(read("Ui", "Language"), "ru");
  EXPECT_EQ(read("Ui", "SidePanel"), "1");
  EXPECT_EQ(read("Net", "UpdateBase"), "http://u/");
  EXPECT_EQ(read("Groups", "g5_1"), "1");
  EXPECT_EQ(read("Ui", "V11"), "<absent>");
  // These keys have no field in the record. Age1 comes from the file, while Age2 is missing there
  // and falls back to the default 35 of its spec.
  EXPECT_EQ(setting_int("Corvela", "Age1"), 21);
  EXPECT_EQ(setting_int("Corvela", "Age2"), 35);
  char base[300];
  setting_text("Net", "UpdateBase", base, sizeof base);
  EXPECT_STREQ(base, "http://u/");
}

void status_hook(Settings* s) { s->status = 6; }
void window_hook(Settings* s) { s->cl_w = 333; }

// With no file, the loaded status is 0 and the width 230, so 6 and 333 can reach the file only if
// the hooks run before the writing. status_hook is added twice to check that a duplicate does not
// push window_hook out.
TEST_F(SettingsTest, SaveHooksFillTheRecordFirst) {
  load_settings();
  settings_add_save_hook(status_hook);
  settings_add_save_hook(window_hook);
  settings_add_save_hook(status_hook);
  save_settings();
  EXPECT_EQ(read("Main", "Status"), "6");
  EXPECT_EQ(read("Ui", "ClW"), "333");
}

// ---- Protected secrets --------------------------------------------------------------------

std::string unprotect(const std::string& stored, int size = 1600) {
  // The buffer is fixed at 1600 bytes, so size must not be larger. A smaller size makes
  // unprotect_secret cut its result to fit.
  char plain[1600];
  unprotect_secret(stored.c_str(), plain, size);
  return plain;
}

TEST(SecretTest, ScrambledFormRoundTripsAndHidesTheText) {
  const char* secrets[] = {"a", "hunter2", "пароль с пробелами", "!@#$%^&*()_+=-`~[]{};':\",./<>?"};
  for (const char* secret : secrets) {
    char stored[SECRET_TEXT_SIZE];
    protect_secret_scrambled(secret, stored, sizeof stored);
    EXPECT_EQ(std::string(stored, 2), "X:") << secret;
    EXPECT_EQ(std::string(stored).find(secret), std::string::npos);
    char encoded_plain[400];
    // This is what plain base64 of the secret would look like. It is compared with the text after
    // the two-character prefix, as the prefix alone would make the strings differ.
    base64_encode(secret, text_length(secret), encoded_plain, sizeof encoded_plain);
    EXPECT_NE(std::string(stored + 2), encoded_plain) << "the bytes are scrambled, not only encoded";
    EXPECT_EQ(unprotect(stored), secret);
  }
}

TEST(SecretTest, OnlyTheFirst200BytesAreStored) {
  std::string long_secret;
  // The letters repeat every 26, so the 200th byte is 'r' and the first one dropped is 's'. A cut
  // one place off changes the length and fails.
  for (int i = 0; i < 250; i++) long_secret += (char)('a' + i % 26);
  char stored[SECRET_TEXT_SIZE];
  protect_secret(long_secret.c_str(), stored, sizeof stored);
  EXPECT_EQ(unprotect(stored), long_secret.substr(0, 200));
  protect_secret_scrambled(long_secret.c_str(), stored, sizeof stored);
  EXPECT_EQ(unprotect(stored), long_secret.substr(0, 200));
}

TEST(SecretTest, EmptyStaysEmptyAndSmallDestinationsTruncate) {
  // The "junk" shows that an empty secret actively clears the destination. If the call left the
  // buffer alone, old contents would be saved as the password.
  char stored[SECRET_TEXT_SIZE] = "junk";
  protect_secret("", stored, sizeof stored);
  EXPECT_STREQ(stored, "");
  EXPECT_EQ(unprotect(""), "");
  protect_secret_scrambled("abcdefghij", stored, sizeof stored);
  // A size of 5 holds four characters and the terminator, so reading back cuts the text, while
  // storing into too small a buffer, checked below, gives nothing.
  EXPECT_EQ(unprotect(stored, 5), "abcd");
  // A destination that cannot hold the stored form gets nothing rather than a cut value.
  char tiny[8] = "junk";
  // Even in the scrambled form, ten bytes become 16 base64 characters, which with the prefix and
  // terminator need 19 bytes, far more than the 8 here.
  protect_secret("abcdefghij", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "");
}

TEST(SecretTest, DifferentPositionsOfTheSameByteScrambleDifferently) {
  char stored[SECRET_TEXT_SIZE];
  protect_secret_scrambled("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", stored, sizeof stored);
  unsigned char bytes[64];
  int n = base64_decode(stored + 2, bytes, sizeof bytes);
  // Scrambling keeps the length, so 40 equal input bytes give 40 output bytes. The comparisons
  // below read up to byte 32 and need at least that many.
  ASSERT_EQ(n, 40);
  // Neither the key period (16) nor the position byte alone repeats the output.
  EXPECT_NE(mem_compare(bytes, bytes + 16, 16), 0);
  int distinct = 0;
  // Counts how many of the other 39 bytes differ from the first. Asking for more than 30, not all
  // of them, leaves room for a few equal by coincidence.
  for (int i = 1; i < n; i++) distinct += bytes[i] != bytes[0];
  EXPECT_GT(distinct, 30);
}

TEST(SecretTest, SystemProtectionIsPreferredWhereItExists) {
  if (!platform_protect_available()) GTEST_SKIP() << "this system offers no per-user protection";
  char stored[SECRET_TEXT_SIZE];
  protect_secret("correct horse", stored, sizeof stored);
  EXPECT_EQ(std::string(stored, 2), "D:");
  EXPECT_EQ(unprotect(stored), "correct horse");
  // A cut blob reads as empty.
  std::string damaged(stored, text_length(stored) - 16);
  // The 16 characters removed above are four whole base64 groups, so the rest still decodes and it
  // is the blob itself that is incomplete.
  EXPECT_EQ(unprotect(damaged), "");
}

// ---- Language --------------------------------------------------------------------------------

TEST_F(SettingsTest, PortableLanguageComesFromConfigOrTheFirstChoice) {
  // A language already in the file is used and left as written, even the unrecognised "EN". When
  // there is none, the choice depends on whether the file holds anything: settings without a
  // language mean Russian, an empty file means English, and the result is stored for the next
  // start.
  struct Case {
    const char* file;
    bool english;
    const char* stored;
  } cases[] = {
      {"[Ui]\r\nLanguage=en\r\n", true, "en"},
      {"[Ui]\r\nLanguage=ru\r\n", false, "ru"},
      {"[Ui]\r\nLanguage=EN\r\n", false, "EN"},  // only "en" exactly is English
      {"[Main]\r\nLogin=123\r\n", false, "ru"},  // an existing user
      {"", true, "en"},                          // a first start
  };
  for (const Case& c : cases) {
    write_config(c.file);
    // Set to the opposite of the expected value, so a load_language that changes nothing fails in
    // every case.
    english = !c.english;
    load_language();
    EXPECT_EQ(english, c.english) << c.file;
    EXPECT_EQ(read("Ui", "Language"), c.stored) << c.file;
  }
  english = true;
}

TEST_F(SettingsTest, InstalledLanguagePrefersTheRegistryAndWritesBoth) {
#ifndef _WIN32
  // The posix registry file of this test alone, not the user's.
  setenv("ZORVI_REGISTRY_FILE", (std::string(folder.path()) + "/registry.ini").c_str(), 1);
#endif
  // With an application data folder and portable off, the data folder moves to Zorvi inside it.
  // The Data folder made by SetUp is no longer the one in use, so the new one has to be created.
  choose_app_paths(folder.path(), folder.path(), false);
  ASSERT_TRUE(make_dir(data_folder()));
  char previous[16] = "";
  // On Windows this is the real per-user registry, so the present value is remembered here and put
  // back at the end.
  bool had = platform_registry_read(REGISTRY_USER, "Software\\Zorvi", "Language", previous, sizeof previous);

  save_language(false);
  char value[16] = "";
  ASSERT_TRUE(platform_registry_read(REGISTRY_USER, "Software\\Zorvi", "Language", value, sizeof value));
  EXPECT_STREQ(value, "ru");
  EXPECT_EQ(read("Ui", "Language"), "ru");

  // The file now says "en" while the registry still holds "ru", and english is preset to true. A
  // result of false can therefore come only from the registry.
  write_config("[Ui]\r\nLanguage=en\r\n");
  english = true;
  load_language();
  EXPECT_FALSE(english) << "the registry value wins over config.ini";

  ASSERT_TRUE(write_registry_string(REGISTRY_USER, "Software\\Zorvi", "Language", "en"));
  load_language();
  EXPECT_TRUE(english);

  // had separates a value that existed from none at all. In the second case the value is deleted,
  // because leaving one behind would decide the language of a later start.
  if (had) {
    write_registry_string(REGISTRY_USER, "Software\\Zorvi", "Language", previous);
  } else {
    platform_registry_delete_value(REGISTRY_USER, "Software\\Zorvi", "Language");
  }
#ifndef _WIN32
  unsetenv("ZORVI_REGISTRY_FILE");
#endif
  english = true;
}

// The application data folder is used only when it is given, not empty, and portable mode is off.
// Portable wins even when the folder is known, and both "" and null fall back to Data beside the
// program.
TEST(AppPathsTest, DataFolderFollowsAppDataAndPortableMode) {
  struct Case {
    const char* appdata;
    bool portable;
    const char* data;
  } cases[] = {
      {"C:\\Users\\u\\AppData\\Roaming", false, "C:\\Users\\u\\AppData\\Roaming\\Zorvi"},
      {"C:\\Users\\u\\AppData\\Roaming", true, "C:\\Apps\\Zorvi\\Data"},
      {"", false, "C:\\Apps\\Zorvi\\Data"},
      {nullptr, false, "C:\\Apps\\Zorvi\\Data"},
  };
  for (const Case& c : cases) {
    choose_app_paths("C:\\Apps\\Zorvi", c.appdata, c.portable);
    EXPECT_STREQ(data_folder(), c.data);
    EXPECT_EQ(std::string(config_path()), std::string(c.data) + "\\config.ini");
    // The ini functions take no path and work on ini_file(), so it has to follow each new choice
    // of paths.
    EXPECT_STREQ(ini_file(), config_path());
    EXPECT_EQ(is_portable(), c.portable);
    EXPECT_STREQ(exe_folder(), "C:\\Apps\\Zorvi");
  }
}

}  // namespace
