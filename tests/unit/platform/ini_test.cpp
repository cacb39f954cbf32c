// The shared INI table (ini_cases.h) against the backend of this build.
#include <gtest/gtest.h>

#include <string>

#include "ini_cases.h"
#include "platform/platform.h"
#include "test_support.h"

// Failures name the case instead of dumping its bytes.
void PrintTo(const IniCase& c, std::ostream* out) { *out << c.name; }
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IniIntCase and not move into the unnamed one below.
void PrintTo(const IniIntCase& c, std::ostream* out) { *out << c.name; }

namespace {

class IniTable : public testing::TestWithParam<IniCase> {};

TEST_P(IniTable, ReadsAfterWrite) {
  const IniCase& c = GetParam();
  std::string file = make_temp_folder("ini") + "\\config.ini";
  // A null content leaves the file absent, which differs from an empty file: the write must then
  // create it.
  if (c.content) {
    ASSERT_TRUE(put_file(file, c.content));
  }
  if (c.write.section) {
    ASSERT_TRUE(platform_ini_write_string(file.c_str(), c.write.section, c.write.key, c.write.value));
  }
  for (const IniRead& r : c.reads) {
    // Slots the row left out are zeroed, so a null section marks the end.
    if (!r.section) break;
    char out[256];
    int n = platform_ini_read_string(file.c_str(), r.section, r.key, r.fallback, out, sizeof out);
    EXPECT_STREQ(r.expected, out) << r.section << "/" << r.key;
    // The count is in bytes and excludes the terminator, which matters for the Cyrillic rows.
    EXPECT_EQ((int)std::string(r.expected).size(), n) << r.section << "/" << r.key;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniTable, testing::ValuesIn(INI_CASES),
                         [](const testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

class IniIntTable : public testing::TestWithParam<IniIntCase> {};

TEST_P(IniIntTable, ReadsInteger) {
  const IniIntCase& c = GetParam();
  std::string file = make_temp_folder("ini") + "\\config.ini";
  if (c.content) {
    std::string text = c.content;
    // Joined to the end of the content, so the line falls under the last section there.
    if (c.value_line) text += std::string(c.value_line) + "\r\n";
    ASSERT_TRUE(put_file(file, text));
  }
  EXPECT_EQ(c.expected, platform_ini_read_int(file.c_str(), "Net", "Port", c.fallback));
}

INSTANTIATE_TEST_SUITE_P(Cases, IniIntTable, testing::ValuesIn(INI_INT_CASES),
                         [](const testing::TestParamInfo<IniIntCase>& info) { return std::string(info.param.name); });

TEST(Ini, ReadTruncatesToBuffer) {
  std::string file = make_temp_folder("ini") + "\\config.ini";
  ASSERT_TRUE(put_file(file, "[Net]\r\nHost=abcdef\r\n"));
  char out[4];
  // Four bytes hold three characters and the terminator, and the result counts what was copied,
  // not the full six.
  EXPECT_EQ(3, platform_ini_read_string(file.c_str(), "Net", "Host", "", out, sizeof out));
  EXPECT_STREQ("abc", out);
}

TEST(Ini, ManyWritesKeepEveryKey) {
  // Settings are saved key by key; none of the earlier ones may be lost.
  std::string file = make_temp_folder("ini") + "\\config.ini";
  const char* sections[] = {"Net", "Main", "Ui", "Sound"};
  // Sections rotate, so each write lands in a different section from the one before: Key5 goes to
  // Main with 35.
  for (int i = 0; i < 40; i++) {
    std::string key = "Key" + std::to_string(i);
    ASSERT_TRUE(platform_ini_write_string(file.c_str(), sections[i % 4], key.c_str(), std::to_string(i * 7).c_str()));
  }
  for (int i = 0; i < 40; i++) {
    std::string key = "Key" + std::to_string(i);
    // No stored value is negative, so -5 can only mean a lost key.
    EXPECT_EQ(i * 7, platform_ini_read_int(file.c_str(), sections[i % 4], key.c_str(), -5)) << key;
  }
}

TEST(Ini, WriteIntoMissingFolderFails) {
  std::string file = make_temp_folder("ini") + "\\no-such-folder\\config.ini";
  EXPECT_FALSE(platform_ini_write_string(file.c_str(), "Net", "Host", "x"));
  char out[16];
  // Even without a folder the read must fill the buffer with the fallback.
  platform_ini_read_string(file.c_str(), "Net", "Host", "dflt", out, sizeof out);
  EXPECT_STREQ("dflt", out);
}

}  // namespace
