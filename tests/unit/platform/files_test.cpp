// Files, folders and clocks against the backend of this build. Paths use
// "\" as the core writes them; the posix backend must turn them into "/".
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/platform.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Exercises the file, folder, permission and clock calls of the platform layer through their
// return values and what ends up on disk. The file tests take a folder from make_temp_folder, then
// mix put_file and get_file with raw PlatformFile handles, which the test must close itself. The
// posix-only tests also call truncate, stat and chmod directly, so they turn the separators round
// before doing so. The clock tests compare against time() and against calendar arithmetic done
// here, independent of the backend.
TEST(PlatformFiles, WriteAppendReadRoundTrip) {
  std::string path = make_temp_folder("files") + "\\history.txt";
  ASSERT_TRUE(put_file(path, "first line\n"));
  PlatformFile* file = platform_file_open(path.c_str(), "ab");
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(12, platform_file_write(file, "second line\n", 12));
  // The size is asked while the handle is still open, so it must include the bytes just written:
  // 11 from put_file plus 12 appended.
  EXPECT_EQ(23, platform_file_size(file));
  platform_file_close(file);
  EXPECT_EQ("first line\nsecond line\n", get_file(path));

  // "wb" starts the file again.
  ASSERT_TRUE(put_file(path, "new"));
  EXPECT_EQ("new", get_file(path));
}

TEST(PlatformFiles, ReadWhileAnotherHandleAppends) {
  std::string path = make_temp_folder("files") + "\\shared.txt";
  PlatformFile* writer = platform_file_open(path.c_str(), "ab");
  ASSERT_NE(nullptr, writer);
  ASSERT_EQ(4, platform_file_write(writer, "one\n", 4));
  PlatformFile* reader = platform_file_open(path.c_str(), "rb");
  ASSERT_NE(nullptr, reader);
  // The writer has not been closed, so its four bytes must already be visible to a second handle.
  EXPECT_EQ(4, platform_file_size(reader));
  char buffer[16];
  EXPECT_EQ(4, platform_file_read(reader, buffer, sizeof buffer));
  // End of file is a count of 0, not an error value.
  EXPECT_EQ(0, platform_file_read(reader, buffer, sizeof buffer));
  platform_file_close(reader);
  platform_file_close(writer);
}

TEST(PlatformFiles, SeekReadsFromTheGivenOffset) {
  std::string path = make_temp_folder("files") + "\\seek.txt";
  ASSERT_TRUE(put_file(path, "0123456789"));
  PlatformFile* file = platform_file_open(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  char buffer[8] = {};
  ASSERT_TRUE(platform_file_seek(file, 7));
  // Offset 7 of 10 leaves three bytes, so a request for eight returns the short count.
  EXPECT_EQ(3, platform_file_read(file, buffer, sizeof buffer));
  EXPECT_EQ(std::string("789"), std::string(buffer, 3));
  ASSERT_TRUE(platform_file_seek(file, 0));
  EXPECT_EQ(8, platform_file_read(file, buffer, sizeof buffer));
  EXPECT_EQ('0', buffer[0]);
  EXPECT_FALSE(platform_file_seek(file, -1));
  platform_file_close(file);
}

#ifndef _WIN32
TEST(PlatformFiles, SeekBeyondFourGigabytes) {
  // A sparse file costs no disk; the offset must survive 32-bit arithmetic.
  std::string folder = make_temp_folder("files");
  std::string path = folder + "\\big.bin";
  std::string real = folder + "/big.bin";
  for (char& c : real) if (c == '\\') c = '/';
  // The LL suffix makes the product 64-bit. Cut to 32 bits, 5368709120 would become 1073741824,
  // which lies in the hole: the read would then return eight zero bytes instead of the four of
  // "tail".
  const long long size = 5LL * 1024 * 1024 * 1024;
  ASSERT_TRUE(put_file(path, ""));
  // truncate only resizes an existing file, hence the empty put_file first. Append mode then
  // places "tail" exactly at offset size.
  ASSERT_EQ(0, truncate(real.c_str(), size));
  PlatformFile* file = platform_file_open(path.c_str(), "ab");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(4, platform_file_write(file, "tail", 4));
  platform_file_close(file);
  file = platform_file_open(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  ASSERT_TRUE(platform_file_seek(file, size));
  char buffer[8] = {};
  EXPECT_EQ(4, platform_file_read(file, buffer, sizeof buffer));
  EXPECT_EQ(std::string("tail"), std::string(buffer, 4));
  platform_file_close(file);
  platform_delete_file(path.c_str());
}
#endif

TEST(PlatformFiles, MissingFileAndFolders) {
  std::string folder = make_temp_folder("files");
  std::string missing = folder + "\\missing.txt";
  EXPECT_EQ(nullptr, platform_file_open(missing.c_str(), "rb"));
  EXPECT_FALSE(platform_file_exists(missing.c_str()));
  EXPECT_FALSE(platform_delete_file(missing.c_str()));

  std::string sub = folder + "\\avatars";
  EXPECT_TRUE(platform_make_dir(sub.c_str()));
  EXPECT_TRUE(platform_make_dir(sub.c_str()));  // already there is fine
  EXPECT_TRUE(platform_file_exists(sub.c_str()));
  // On Linux a plain fopen of a directory for reading succeeds, so the backend has to refuse it
  // explicitly.
  EXPECT_EQ(nullptr, platform_file_open(sub.c_str(), "rb"));  // a folder is not a file
  std::string inside = sub + "\\1_a.img";
  ASSERT_TRUE(put_file(inside, "GIF89a"));
  EXPECT_TRUE(platform_file_exists(inside.c_str()));
  EXPECT_TRUE(platform_delete_file(inside.c_str()));
  EXPECT_FALSE(platform_file_exists(inside.c_str()));
  // Only the last path component may be created; absent parents make the call fail.
  EXPECT_FALSE(platform_make_dir((folder + "\\no\\such\\parent").c_str()));
}

#ifndef _WIN32
// Gives the nine rwx bits, or -1 when stat fails, so an absent file can never match an expected
// mode. The path is taken by value because its separators are rewritten.
int permissions(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (int)(info.st_mode & 0777) : -1;
}

TEST(PlatformFiles, NewFilesAreTheUsersAlone) {
  std::string folder = make_temp_folder("files");
  EXPECT_EQ(0700, permissions(folder));
  std::string history = folder + "\\1234.txt";
  ASSERT_TRUE(put_file(history, "x"));
  EXPECT_EQ(0600, permissions(history));
  std::string config = folder + "\\config.ini";
  ASSERT_TRUE(platform_ini_write_string(config.c_str(), "Main", "Password", "X:c2VjcmV0"));
  EXPECT_EQ(0600, permissions(config));

  // A file the user opened up stays as the user set it.
  std::string real = config;
  for (char& c : real)
    if (c == '\\') c = '/';
  ASSERT_EQ(0, chmod(real.c_str(), 0644));
  // A backend that saves by replacing the file must carry the old mode over, or 0644 would fall
  // back to 0600.
  ASSERT_TRUE(platform_ini_write_string(config.c_str(), "Main", "Login", "1"));
  EXPECT_EQ(0644, permissions(config));
}
#endif

TEST(PlatformTime, UnixTimeIsTheSystemClock) {
  long long c_now = (long long)time(nullptr);
  long long now = (long long)platform_unix_time();
  // Both values are widened to signed 64-bit first, so a small negative difference does not wrap.
  EXPECT_LE(now - c_now, 2);
  EXPECT_GE(now - c_now, -2);
}

// Days since 1970-01-01 of a civil date.
long long days_from_civil(int y, int m, int d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  // 2000-02-29 becomes year 1999, day 365 counted from 1 March, and the result is 11016 days, or
  // 951782400 seconds.
  y -= m <= 2;
  // Rounds down for negative years too, where plain division would round towards zero.
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

TEST(PlatformTime, LocalTimeIsConsistent) {
  const uint32_t moments[] = {0u, 951782400u /* 2000-02-29 */, 1700000000u, platform_unix_time()};
  for (uint32_t t : moments) {
    LocalTime local = platform_local_time(t);
    ASSERT_GE(local.month, 1);
    ASSERT_LE(local.month, 12);
    long long days = days_from_civil(local.year, local.month, local.day);
    long long local_seconds = days * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
    // Reading the local fields as if they were UTC leaves just the zone offset, for example 7200
    // at UTC+2. At moment 0 a zone west of Greenwich gives a date in 1969 and negative days.
    long long offset = local_seconds - (long long)t;
    EXPECT_EQ(0, offset % 900) << t;          // zones are whole quarter hours
    EXPECT_LE(offset < 0 ? -offset : offset, 14 * 3600) << t;
    // Sunday is 0, so day 0 gives 11 % 7 = 4. Adding 11 also keeps the sum positive for dates
    // before 1970: day -1 gives 10 % 7 = 3, a Wednesday.
    EXPECT_EQ((days % 7 + 11) % 7, local.weekday) << t;  // 1970-01-01 was a Thursday
  }
}

TEST(PlatformTime, TickMovesForward) {
  uint32_t first = platform_tick_ms();
  platform_sleep_ms(30);
  // Unsigned subtraction stays right when the counter wraps between the two readings. A clock that
  // stepped back would give a huge value and fail the upper bound.
  uint32_t elapsed = platform_tick_ms() - first;
  EXPECT_GT(elapsed, 0u);
  EXPECT_LT(elapsed, 60u * 60 * 1000);
}

}  // namespace
