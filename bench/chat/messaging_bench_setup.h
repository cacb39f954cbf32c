// What the messaging benchmarks share: a data folder of their own, a
// signed-in session, sent lines swallowed, and fresh models.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "doubles/messaging_seams_double.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "protocol/pending.h"
#include "protocol/session.h"

// Accepts every line and drops it, so nothing leaves the process while a benchmark runs.
inline bool swallow_line(const char*, int) { return true; }

// The folder is made on the first call and kept in a static; later calls return the same path and
// leave the application paths alone.
inline std::string bench_folder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/zorvi-bench-XXXXXX";
    folder = mkdtemp(pattern) ? pattern : "/tmp";
    text_copy(app_paths.data_folder, folder.c_str(), sizeof app_paths.data_folder);
    std::string ini = folder + "/config.ini";
    text_copy(app_paths.config_path, ini.c_str(), sizeof app_paths.config_path);
    // The global copy is passed here, not the local string, which is gone when the function
    // returns.
    ini_set_file(app_paths.config_path);
    std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
  }
  return folder;
}

// The order matters: the paths are set before anything can touch a file, and the session is reset
// before it is marked online, or the reset would undo the sign-in. The capture is installed after
// the protocol state is replaced.
inline void bench_reset_models() {
  bench_folder();
  settings_defaults(&settings);
  reset_session();
  session.state = Online;
  session.own_uin = 100;
  protocol = ProtocolState{};
  protocol_capture_sent(swallow_line);
  reset_conversations();
  reset_roster();
  reset_messaging_seam_doubles();
}

// The steady clock never runs backwards, so a change of the system time cannot spoil a measure.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
