// Auto-away: after AwayMinutes without input an online (or free for chat)
// user becomes away, with "Away from the computer" when no message was set,
// and after NAMinutes N/A; input within 5 seconds brings back the status and
// message from before. Any other change of the own status (the user, or the
// server's MYSTATUS) ends it without restoring. While it runs, a settings
// save stores the status and message from before. UI thread only.
#pragma once

#include <cstdint>

struct AutoAway {
  int stage;             // 0 off, 1 away, 2 N/A
  int32_t saved_status;  // from before
  char saved_text[400];  // UTF-8
  int32_t applied_status;  // what auto-away set, to see others' changes
  char applied_text[400];
  bool checked;          // last_check is valid
  uint32_t last_check;   // tick
};
extern AutoAway auto_away;

// The main window's 1000 ms timer: at most once per 1000 ms of tick.
void auto_away_tick(int idle_seconds);
void cancel_auto_away();
bool auto_away_active();
// Registers the settings save hook (after the session's own).
void install_auto_away();
void reset_auto_away();  // tests
