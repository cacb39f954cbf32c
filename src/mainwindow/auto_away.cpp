/*
 * Drives the own status to away and N/A by idle time and brings it back when input returns. Each
 * timer tick moves the stage kept in the shared auto_away object, and apply writes the new status
 * to the session, records it as its own doing and sends it. A later tick compares session and
 * record to notice a change made elsewhere.
 */
#include "mainwindow/auto_away.h"

#include "app/settings.h"
#include "app/title_seam.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "protocol/commands.h"
#include "protocol/session.h"

AutoAway auto_away;

static void apply(int32_t status, const char* text_utf8) {
  session.own_status = status;
  text_copy(session.status_text, text_utf8, sizeof session.status_text);
  auto_away.applied_status = status;
  text_copy(auto_away.applied_text, session.status_text, sizeof auto_away.applied_text);
  send_status_code(status, session.status_text);
  update_title();
}

void cancel_auto_away() { auto_away.stage = 0; }
bool auto_away_active() { return auto_away.stage != 0; }

void auto_away_tick(int idle_seconds) {
  uint32_t now = tick_now();
  // Unsigned subtraction keeps this right when the tick wraps: 0x300 - 0xFFFFFF00 is 0x400, so
  // 1024 ms have passed.
  if (auto_away.checked && now - auto_away.last_check < 1000) return;
  auto_away.checked = true;
  auto_away.last_check = now;
  if (!is_online()) return;
  AutoAway& a = auto_away;
  // Someone else changed the status meanwhile: that choice stands.
  if (a.stage && (session.own_status != a.applied_status || !text_equal(session.status_text, a.applied_text))) {
    a.stage = 0;
  }
  int away = settings.away_minutes, na = settings.na_minutes;
  if (a.stage == 0) {
    if ((session.own_status == 0 || session.own_status == 1) && away >= 1 && idle_seconds >= away * 60) {
      a.saved_status = session.own_status;
      text_copy(a.saved_text, session.status_text, sizeof a.saved_text);
      a.stage = 1;
      const char* text = session.status_text[0] ? session.status_text
                                                : to_utf8(tr("Away from the computer", "Отошёл от компьютера"));
      // apply copies into session.status_text, where text may already point, so it is given a
      // separate copy.
      char copy[400];
      text_copy(copy, text, sizeof copy);
      apply(2, copy);
    }
    return;
  }
  if (idle_seconds < 5) {
    a.stage = 0;
    char text[400];
    text_copy(text, a.saved_text, sizeof text);
    apply(a.saved_status, text);
    return;
  }
  // Needs stage 1, so with na below away the away status still comes first and N/A follows on a
  // later tick. The saved status and text stay those from before away.
  if (a.stage == 1 && na >= 1 && idle_seconds >= na * 60) {
    a.stage = 2;
    char text[400];
    text_copy(text, session.status_text, sizeof text);
    apply(3, text);
  }
}

static void save_remembered(Settings* s) {
  if (!auto_away.stage) return;
  s->status = auto_away.saved_status;
  text_copy(s->status_text, auto_away.saved_text, sizeof s->status_text);
}

void install_auto_away() { settings_add_save_hook(save_remembered); }

void reset_auto_away() { auto_away = AutoAway{}; }
