// The ground every roster and conversation test stands on: a fresh data
// folder under the build tree, a signed-in session of UIN 100 with its
// clocks driven, the protocol's sent lines captured, fresh roster and
// conversations, and the window seam doubles reset.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "app/settings.h"
#include "app/sound_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "doubles/messaging_seams_double.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "notify/toast_seam.h"
#include "protocol/pending.h"
#include "protocol/session.h"

const int32_t OwnUin = 100;
// The session's sign-in time and the driven clock both begin at this tick, so a test starts with
// zero time elapsed since sign-in and reaches a later moment only by driving the clock on.
const uint32_t StartTick = 5000000;
const uint32_t StartUnix = 1700000000;

struct CapturedLines {
  std::vector<std::string> lines;
  bool accept = true;  // false plays a closed transport
};
// The function-local static in an inline function gives every source file of the test program the
// same list, which is why a plain callback without a context argument can fill it.
inline CapturedLines& captured() {
  static CapturedLines lines;
  return lines;
}
// A refused line is not recorded, so with accept off a test sees both the failed send and an
// unchanged list. The length builds the string, so the text needs no terminator.
inline bool capture_sent_line(const char* text, int length) {
  if (!captured().accept) return false;
  captured().lines.emplace_back(text, static_cast<size_t>(length));
  return true;
}

// Lines sent since the last call whose command word is `command`.
inline std::vector<std::string> sent_with(const std::string& command) {
  std::vector<std::string> out;
  // The tab belongs to the comparison, so a longer command that merely begins with the same
  // letters does not match. The list is read without being emptied; SetUp replaces it.
  for (const std::string& line : captured().lines)
    if (line.compare(0, command.size() + 1, command + "\t") == 0) out.push_back(line);
  return out;
}

inline std::string read_file_text(const std::string& path) {
  int n = 0;
  char* bytes = read_whole_file(path.c_str(), &n);
  // A null result from the read becomes an empty string, so callers cannot tell it from an empty
  // file.
  std::string text = bytes ? std::string(bytes, static_cast<size_t>(n)) : std::string();
  mem_free(bytes);
  return text;
}

class MessagingTest : public ::testing::Test {
 protected:
  std::string folder;

  void SetUp() override {
#if defined(_WIN32)
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    // The process id keeps parallel test programs apart, and the counter keeps the tests within
    // one process apart.
    static int serial = 0;
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%szorvi_messaging_%lu_%d", base, GetCurrentProcessId(), ++serial);
    ASSERT_TRUE(CreateDirectoryA(name, nullptr));
    folder = name;
#else
    char pattern[] = "/tmp/zorvi-messaging-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array. A fatal failure here makes gtest skip the test body.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
#endif
    // The paths are filled in before the ini file is selected, because ini_set_file is handed the
    // config path stored here.
    text_copy(app_paths.data_folder, folder.c_str(), sizeof app_paths.data_folder);
    std::string ini = folder + "/config.ini";
    text_copy(app_paths.config_path, ini.c_str(), sizeof app_paths.config_path);
    ini_set_file(app_paths.config_path);
    settings_defaults(&settings);
    // The reset comes before the assignments below, which put the signed-in state on top of a
    // fresh session.
    reset_session();
    session.state = Online;
    session.own_uin = OwnUin;
    session.signed_in_at = StartTick;
    clock_drive(StartTick, StartUnix);
    server_time_offset = 0;
    protocol = ProtocolState{};
    captured() = CapturedLines{};
    protocol_capture_sent(capture_sent_line);
    reset_roster();
    reset_conversations();
    reset_messaging_seam_doubles();
  }

  void TearDown() override {
    // The resets run while the capture and the driven clock are still installed, so a line sent or
    // a time read during them does not reach the real ones.
    reset_conversations();
    reset_roster();
    protocol_capture_sent(nullptr);
    clock_release();
#if defined(_WIN32)
    std::string command = "rmdir /s /q \"" + folder + "\" >NUL 2>NUL";
#else
    std::string command = "rm -rf '" + folder + "'";
#endif
    // A non-fatal failure is enough here: the test is marked as failed but nothing is cut short.
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder;
  }

  // Makes the file `bytes` long without writing them (sparse where it can).
  static bool set_file_size(const std::string& path, long long bytes) {
#if defined(_WIN32)
    // The file must already exist, here as with truncate below; a missing one makes the function
    // return false instead of being created.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = bytes;
    bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
#else
    return truncate(path.c_str(), bytes) == 0;
#endif
  }

  // For contact 7 this gives history/100/7.txt under the data folder.
  std::string history_file(int32_t uin) const {
    return folder + "/history/" + std::to_string(OwnUin) + "/" + std::to_string(uin) + ".txt";
  }
  std::string history_text(int32_t uin) const { return read_file_text(history_file(uin)); }
  void write_history(int32_t uin, const std::string& text) {
    std::string dir = folder + "/history/" + std::to_string(OwnUin);
    // The parent is made first, since the account folder is created inside it.
    make_dir((folder + "/history").c_str());
    make_dir(dir.c_str());
    write_file(history_file(uin).c_str(), text.data(), static_cast<int>(text.size()), false);
  }
  // A contact in the list, through the same line the server sends.
  Contact* listed(int32_t uin, const char* nick, const char* status = "online", int32_t group = 0) {
    // These strings must outlive the call below, because the field array only points into them.
    // The fields are the command, UIN, group, an empty one, nick, status and another empty one.
    std::string u = std::to_string(uin), g = std::to_string(group);
    char* fields[] = {const_cast<char*>("CONTACT"), const_cast<char*>(u.c_str()), const_cast<char*>(g.c_str()),
                      const_cast<char*>(""), const_cast<char*>(nick), const_cast<char*>(status),
                      const_cast<char*>("")};
    apply_contact_line(fields, 7, 1);
    return find_contact(uin);
  }
};
