// Paths, whole files and INI access, through the real platform backend of
// each build (posix natively, the Windows file and profile API under Wine).
// Paths are written with "\" as the core writes them.
#include "foundation/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// A fresh folder for one test, removed with what is in it afterwards.
struct TempFolder {
  // Stays empty when mkdtemp fails, and the destructor then runs no removal command.
  char path[MAX_PATH_TEXT] = "";
  TempFolder() {
#if defined(_WIN32)
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    static int serial = 0;
    // The process id keeps parallel runs apart and the serial keeps folders within one run apart.
    // GetTempPathA ends its result with a backslash, so the format adds none.
    snprintf(path, sizeof path, "%szorvi_foundation_%lu_%d", base, GetCurrentProcessId(), ++serial);
    CreateDirectoryA(path, nullptr);
#else
    char pattern[] = "/tmp/zorvi_foundation_XXXXXX";
    // mkdtemp creates the folder and writes the final name over the X's, which is why the pattern
    // is a writable array and not a pointer to a literal.
    if (mkdtemp(pattern)) text_copy(path, pattern, sizeof path);
#endif
  }
  ~TempFolder() {
    std::string command;
#if defined(_WIN32)
    command = std::string("rmdir /s /q \"") + path + "\" >NUL 2>NUL";
#else
    command = std::string("rm -rf '") + path + "'";
#endif
    // A failed removal is only reported on stderr; it does not fail the test.
    if (path[0] && system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", path);
  }
  // Joins with "\" in both builds, so a native path looks like "/tmp/x\note.txt". Calls that
  // bypass the file functions need system_path() first.
  std::string file(const char* name) const {
    char joined[MAX_PATH_TEXT];
    path_join(joined, path, name);
    return joined;
  }
};

// The same path in the form the test's own system calls take.
std::string system_path(std::string path) {
#if !defined(_WIN32)
  // On posix a backslash is an ordinary character in a file name, so an unconverted path would
  // name a different file.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

// A file of the given size without writing its bytes (sparse where the file
// system allows), so that the 64 MiB cases stay cheap.
bool make_sized_file(const std::string& path, long long size) {
#if defined(_WIN32)
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // SetFilePointer takes the offset in two halves. For 64 MiB the high half is 0.
  LONG high = static_cast<LONG>(size >> 32);
  // Moving the pointer does not change the file; SetEndOfFile then sets its length to that
  // position.
  bool ok = SetFilePointer(h, static_cast<LONG>(size & 0xFFFFFFFF), &high, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
            SetEndOfFile(h);
  CloseHandle(h);
  return ok;
#else
  // truncate needs an existing file, so an empty one is created first and then extended with
  // zeros.
  FILE* f = fopen(system_path(path).c_str(), "wb");
  if (!f) return false;
  fclose(f);
  return truncate(system_path(path).c_str(), static_cast<off_t>(size)) == 0;
#endif
}

TEST(PathJoin, InsertsOneSeparatorWhenNeeded) {
  // An empty or null folder adds no leading separator, while an empty name still leaves a trailing
  // one after the folder.
  struct Case { const char* dir; const char* name; const char* joined; } cases[] = {
      {"C:\\Zorvi", "config.ini", "C:\\Zorvi\\config.ini"},
      {"C:\\Zorvi\\", "config.ini", "C:\\Zorvi\\config.ini"},
      {"", "config.ini", "config.ini"},
      {nullptr, "config.ini", "config.ini"},
      {"C:\\Zorvi", "", "C:\\Zorvi\\"},
      {"Данные", "история.txt", "Данные\\история.txt"},
  };
  for (const Case& c : cases) {
    char dst[MAX_PATH_TEXT];
    EXPECT_TRUE(path_join(dst, c.dir, c.name));
    EXPECT_STREQ(dst, c.joined);
  }
}

TEST(PathJoin, UpTo259BytesAndNeverACutPath) {
  std::string dir(200, 'd');
  std::string fits(58, 'n');  // 200 + 1 + 58 = 259
  // Eight bytes more than path_join may use, filled with 'X', so that the byte at MAX_PATH_TEXT
  // reveals a write past the limit.
  char dst[MAX_PATH_TEXT + 8];
  memset(dst, 'X', sizeof dst);
  EXPECT_TRUE(path_join(dst, dir.c_str(), fits.c_str()));
  EXPECT_EQ(strlen(dst), 259u);
  EXPECT_EQ(dst[MAX_PATH_TEXT], 'X');

  // 200 + 1 + 59 = 260, one byte too many. The result is then an empty string, since a shortened
  // path could name some other file.
  std::string too_long(59, 'n');
  EXPECT_FALSE(path_join(dst, dir.c_str(), too_long.c_str()));
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(dst[MAX_PATH_TEXT], 'X');
  EXPECT_FALSE(write_file(dst, "x", 1, false));  // an empty path names no file
}

TEST(Files, WriteReadAppendAndTruncate) {
  TempFolder folder;
  std::string path = folder.file("note.txt");
  EXPECT_FALSE(file_exists(path.c_str()));
  // A start value of -1 proves that a failed read sets the length to 0 itself.
  int length = -1;
  EXPECT_EQ(read_whole_file(path.c_str(), &length), nullptr);
  EXPECT_EQ(length, 0);

  const char first[] = "Привет\r\n";  // Windows-1251, with a CR LF kept as is
  // Six one-byte letters and CR LF make 8; the literal's terminator is not written.
  ASSERT_TRUE(write_file(path.c_str(), first, 8, false));
  EXPECT_TRUE(file_exists(path.c_str()));
  // The length has to be given, as a string function would see an empty text here. 8 + 5 makes the
  // 13 bytes read back.
  ASSERT_TRUE(write_file(path.c_str(), "\0tail", 5, true));  // bytes, zeros included
  char* data = read_whole_file(path.c_str(), &length);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(length, 13);
  EXPECT_EQ(std::string(data, 13), std::string("Привет\r\n\0tail", 13));
  // The reader adds a zero after the contents and does not count it in the length, so text can be
  // used as a C string. The caller owns the buffer and returns it with mem_free.
  EXPECT_EQ(data[13], 0);
  mem_free(data);

  ASSERT_TRUE(write_file(path.c_str(), "new", 3, false));  // truncates
  data = read_whole_file(path.c_str(), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 3);
  EXPECT_STREQ(data, "new");
  mem_free(data);

  // Null data is accepted only together with a zero length; the failure test below passes null
  // with 4 and is refused.
  ASSERT_TRUE(write_file(path.c_str(), nullptr, 0, false));  // an empty file
  data = read_whole_file(path.c_str(), &length);
  // An empty file gives a buffer holding just the terminator, so null remains the sign of a failed
  // read.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(data, "");
  mem_free(data);

  EXPECT_TRUE(delete_file(path.c_str()));
  EXPECT_FALSE(file_exists(path.c_str()));
}

TEST(Files, AppendCreatesAMissingFile) {
  TempFolder folder;
  std::string path = folder.file("history.txt");
  ASSERT_TRUE(write_file(path.c_str(), "a", 1, true));
  ASSERT_TRUE(write_file(path.c_str(), "b", 1, true));
  int length = 0;
  char* data = read_whole_file(path.c_str(), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data, "ab");
  mem_free(data);
}

TEST(Files, FailuresAreReturnedNotHidden) {
  TempFolder folder;
  // Writing creates a missing file but not a missing folder, in either mode.
  std::string missing_dir = folder.file("no such folder\\file.txt");
  EXPECT_FALSE(write_file(missing_dir.c_str(), "x", 1, false));
  EXPECT_FALSE(write_file(missing_dir.c_str(), "x", 1, true));
  EXPECT_FALSE(write_file(folder.file("x").c_str(), nullptr, 4, false));  // no bytes to write
  EXPECT_FALSE(write_file("", "x", 1, false));
  EXPECT_FALSE(write_file(nullptr, "x", 1, false));
  EXPECT_EQ(read_whole_file(nullptr, nullptr), nullptr);
  EXPECT_EQ(read_whole_file("", nullptr), nullptr);
  EXPECT_FALSE(file_exists(nullptr));
  EXPECT_FALSE(delete_file(folder.file("never.txt").c_str()));
}

TEST(Files, MakeDirAndExistence) {
  TempFolder folder;
  std::string sub = folder.file("avatars");
  EXPECT_FALSE(file_exists(sub.c_str()));
  EXPECT_TRUE(make_dir(sub.c_str()));
  EXPECT_TRUE(file_exists(sub.c_str()));  // a folder exists by its attributes too
  char inner[MAX_PATH_TEXT];
  path_join(inner, sub.c_str(), "1_a.img");
  EXPECT_TRUE(write_file(inner, "gif", 3, false));
  EXPECT_TRUE(file_exists(inner));
  // On posix this checks that file_exists accepts forward slashes as well as the "\" form above.
  EXPECT_TRUE(file_exists(system_path(inner).c_str()));
}

TEST(Files, ReadLimitIsExactly64MiB) {
  TempFolder folder;
  std::string at_limit = folder.file("limit.bin");
  std::string over = folder.file("over.bin");
  // The limit is inclusive: 67108864 bytes are read, and one more makes the whole read fail
  // instead of returning a cut file.
  ASSERT_TRUE(make_sized_file(at_limit, READ_FILE_LIMIT));
  ASSERT_TRUE(make_sized_file(over, READ_FILE_LIMIT + 1));
  int length = 0;
  char* data = read_whole_file(at_limit.c_str(), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 64 * 1024 * 1024);
  EXPECT_EQ(data[length], 0);
  EXPECT_EQ(data[length - 1], 0);
  mem_free(data);
  // A leftover value that the failed read has to replace with 0.
  length = 123;
  EXPECT_EQ(read_whole_file(over.c_str(), &length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(Files, ReadingWhileAnotherHandleWrites) {
  TempFolder folder;
  std::string path = folder.file("shared.txt");
  ASSERT_TRUE(write_file(path.c_str(), "one", 3, false));
#if defined(_WIN32)
  // The history writer may hold the file open; reading must still work.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
#endif
  int length = 0;
  // Windows allows this open only if the reader in turn shares write access, because the writer's
  // handle is still open.
  char* data = read_whole_file(path.c_str(), &length);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data, "one");
  mem_free(data);
#if defined(_WIN32)
  // Closed before the folder goes out of scope: the handle does not share deletion, so the file
  // could not be removed while it is open.
  CloseHandle(writer);
#endif
}

// ---- INI ---------------------------------------------------------------------

struct IniFile {
  // The chosen file is global state. This initializer runs before the constructor body, so it
  // records the earlier path, and the destructor puts that back for later tests.
  std::string saved = ini_file();
  explicit IniFile(const std::string& path) { ini_set_file(path.c_str()); }
  ~IniFile() { ini_set_file(saved.c_str()); }
};

TEST(Ini, RoundTripThroughTheChosenFile) {
  TempFolder folder;
  // Declared after the folder and so destroyed before it: the earlier INI path is back in place by
  // the time the folder is removed.
  IniFile ini(folder.file("config.ini"));
  EXPECT_EQ(ini_read_int("Net", "Port", 5190), 5190);  // no file yet: defaults
  char text[64];
  ini_read_string("Main", "Nick", "nobody", text, sizeof text);
  EXPECT_STREQ(text, "nobody");

  ini_write_int("Net", "Port", 443);
  ini_write_int("Net", "Offset", -7);
  ini_write_string("Main", "Nick", "Ёжик");
  EXPECT_EQ(ini_read_int("Net", "Port", 5190), 443);
  EXPECT_EQ(ini_read_int("net", "port", 5190), 443);  // sections and keys ignore case
  EXPECT_EQ(ini_read_int("Net", "Offset", 0), -7);
  ini_read_string("Main", "Nick", "", text, sizeof text);
  EXPECT_STREQ(text, "Ёжик");
  char small[3];
  // Size 3 leaves two one-byte letters and the terminator.
  ini_read_string("Main", "Nick", "", small, sizeof small);
  EXPECT_STREQ(small, "Ёж");

  ini_write_string("Main", "Nick", nullptr);  // deletes the key
  ini_read_string("Main", "Nick", "gone", text, sizeof text);
  EXPECT_STREQ(text, "gone");
  EXPECT_EQ(ini_read_int("Net", "Port", 0), 443);  // the rest is kept
}

TEST(Ini, NothingIsReadOrWrittenBeforeAFileIsChosen) {
  // An empty path means that no file is chosen: the write below is dropped without an error and
  // reads give their defaults.
  IniFile ini("");
  ini_write_string("Main", "Nick", "x");
  EXPECT_EQ(ini_read_int("Main", "Nick", 9), 9);
  char text[16];
  ini_read_string("Main", "Nick", "default", text, sizeof text);
  EXPECT_STREQ(text, "default");
  // A null default reads as an empty string.
  ini_read_string("Main", "Nick", nullptr, text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(ini_file(), "");
}

}  // namespace
