// What the main window's core tests share: a signed-in session whose sent
// lines are captured, a driven clock and a private data folder for the
// settings file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/app/temp_folder.h"
#include "app/settings.h"
#include "doubles/session_seams_double.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "mainwindow/auto_away.h"
#include "mainwindow/system_messages.h"
#include "protocol/pending.h"
#include "protocol/session.h"

// The function-local static gives all users of the header one shared list, which the capture
// callback needs because it takes no context argument.
inline std::vector<std::string>& captured_lines() {
  static std::vector<std::string> lines;
  return lines;
}

// The line is copied by its length, so it needs no terminator and the sender's buffer may be
// reused afterwards.
inline bool capture_sent_line(const char* text, int length) {
  captured_lines().emplace_back(text, static_cast<size_t>(length));
  return true;
}

// Empty fields are kept: "a\t\tb" gives "a", "", "b", and an empty line gives one empty field. The
// result therefore has at least one element, and status_lines() can read f[0] unchecked.
inline std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

class MainWindowCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    english = true;
    // The paths must be chosen before data_folder() is asked for, and the folder must exist before
    // a test writes settings into it.
    choose_app_paths(folder.path(), nullptr, true);
    make_dir(data_folder());
    settings_defaults(&settings);
    reset_session();
    reset_auto_away();
    reset_system_messages();
    reset_session_seam_doubles();
    protocol = ProtocolState{};
    captured_lines().clear();
    protocol_capture_sent(capture_sent_line);
    clock_drive(2000000, 1750000000);
  }
  // The capture hook and the driven clock are global and would otherwise stay in force for later
  // tests.
  void TearDown() override {
    protocol_capture_sent(nullptr);
    clock_release();
  }

  // Writes the session fields directly, so signing in adds nothing to the captured lines.
  void sign_in_as(int32_t uin, int status, const char* text_utf8) {
    session.state = Online;
    session.own_uin = uin;
    session.own_status = status;
    text_copy(session.status_text, text_utf8, sizeof session.status_text);
  }

  // The STATUS lines sent, as (word, text).
  std::vector<std::pair<std::string, std::string>> status_lines() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : captured_lines()) {
      std::vector<std::string> f = split_fields(line);
      // Shorter STATUS lines are skipped because f[3] would not exist.
      if (f[0] == "STATUS" && f.size() >= 4) out.emplace_back(f[2], f[3]);
    }
    return out;
  }

  TempFolder folder;
};
