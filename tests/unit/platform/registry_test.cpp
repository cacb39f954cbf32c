// The registry functions: the real registry under Wine, the INI-format
// file named by ZORVI_REGISTRY_FILE natively.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Each test works under a registry key of its own, named after the process id and a running
// number, so concurrent runs and earlier tests leave nothing behind for it to find. Natively the
// backing file is fresh for each test as well.
class PlatformRegistry : public testing::Test {
 protected:
  void SetUp() override {
    // The counter is static because gtest builds a new fixture object for every test; it gives
    // run<pid>_0, then run<pid>_1.
    static int counter = 0;
    key_ = "Software\\ZorviTest\\run" + std::to_string(test_process_id()) + "_" + std::to_string(counter++);
#ifndef _WIN32
    std::string file = make_temp_folder("registry") + "/registry.ini";
    // make_temp_folder joins with "\", so the path is turned to "/" before it goes into the
    // environment.
    for (char& c : file)
      if (c == '\\') c = '/';
    setenv("ZORVI_REGISTRY_FILE", file.c_str(), 1);
#endif
  }
#ifdef _WIN32
  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str()); }
#endif
  // The buffer becomes a string even when nothing was found, so the backend must terminate it on
  // failure too.
  std::string read(int root, const char* name, bool* found) {
    char out[512];
    *found = platform_registry_read(root, key_.c_str(), name, out, sizeof out);
    return out;
  }
  std::string key_;
};

TEST_F(PlatformRegistry, ValuesRoundTrip) {
  // Quotes, backslashes, outer spaces and an empty value are what a line-based text file loses
  // most easily. All go under one name, so overwriting is covered too.
  const char* values[] = {"en", "\"C:\\Program Files\\Zorvi\\zorvi.exe\" /tray", "  spaced  ", "\"quoted\"",
                          "Привет", ""};
  for (const char* value : values) {
    ASSERT_TRUE(platform_registry_write(0, key_.c_str(), "Language", value)) << value;
    bool found = false;
    EXPECT_EQ(value, read(0, "Language", &found));
    EXPECT_TRUE(found) << value;
  }
}

TEST_F(PlatformRegistry, NamesIgnoreCaseAndRootsAreSeparate) {
  ASSERT_TRUE(platform_registry_write(0, key_.c_str(), "Language", "ru"));
  ASSERT_TRUE(platform_registry_write(0, key_.c_str(), "", "unnamed"));
  bool found = false;
  EXPECT_EQ("ru", read(0, "LANGUAGE", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ("unnamed", read(0, "", &found));
  EXPECT_TRUE(found);
  read(1, "Language", &found);
  EXPECT_FALSE(found);
  EXPECT_FALSE(platform_registry_write(7, key_.c_str(), "Language", "ru"));
}

TEST_F(PlatformRegistry, DeleteAndMissing) {
  // Starts as true, so the false below can only come from the call.
  bool found = true;
  read(0, "Run", &found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(platform_registry_delete_value(0, key_.c_str(), "Run"));  // nothing to delete
  ASSERT_TRUE(platform_registry_write(0, key_.c_str(), "Run", "zorvi.exe /tray"));
  // A neighbour under the same key shows that the deletion takes one value and not the whole key.
  ASSERT_TRUE(platform_registry_write(0, key_.c_str(), "Other", "kept"));
  EXPECT_TRUE(platform_registry_delete_value(0, key_.c_str(), "Run"));
  read(0, "Run", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ("kept", read(0, "Other", &found));
}

TEST_F(PlatformRegistry, LongValueIsCut) {
  std::string long_value(600, 'v');
  ASSERT_TRUE(platform_registry_write(0, key_.c_str(), "Long", long_value.c_str()));
  // 16 bytes hold 15 characters and the terminator; a cut value still counts as found.
  char out[16];
  ASSERT_TRUE(platform_registry_read(0, key_.c_str(), "Long", out, sizeof out));
  EXPECT_EQ(std::string(15, 'v'), out);
}

}  // namespace
