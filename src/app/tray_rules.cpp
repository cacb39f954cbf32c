/*
 * Chooses the icon, tooltip and caption from the values passed in, without touching any window.
 * The tooltip is built at full length first and cut only at the end.
 */
#include "app/tray_rules.h"

#include <cstdio>

#include "foundation/text.h"
#include "foundation/texts.h"

int tray_icon_choice(const TrayFacts* facts) {
  // Only one blink phase shows the envelope; the other falls through to the status icon, which
  // makes the icon alternate.
  if (facts->unread > 0 && facts->blink_on) return TRAY_ICON_MESSAGE;
  switch (facts->connection) {
    case TRAY_SIGNED_IN:
      // A status outside 0-7 is shown as 0.
      return facts->own_status >= 0 && facts->own_status <= 7 ? facts->own_status : 0;
    case TRAY_CONNECTING:
      // Tick 1200 gives 2, even, so icon 0; tick 1700 gives 3 and icon 7.
      return (facts->tick / 500) % 2 == 0 ? 0 : 7;
    default:
      return 7;
  }
}

void tray_tooltip(const TrayFacts* facts, char* dst, int size) {
  if (size <= 0) return;
  char tip[256];
  if (facts->own_uin != 0) {
    const char* state;
    if (facts->connection == TRAY_SIGNED_IN) {
      state = facts->status_name ? facts->status_name : "";
    } else if (facts->connection == TRAY_CONNECTING) {
      state = tr("Connecting...", "Подключение...");
    } else {
      state = tr("Offline", "Не в сети");
    }
    snprintf(tip, sizeof tip, "Zorvi %d - %s", (int)facts->own_uin, state);
  } else {
    text_copy(tip, "Zorvi", sizeof tip);
  }
  char with[256];
  if (facts->unread > 0) {
    // Goes through a second buffer because snprintf must not read from the text it is writing.
    snprintf(with, sizeof with, tr("%s · new: %d", "%s · новых: %d"), tip, facts->unread);
    text_copy(tip, with, sizeof tip);
  }
  if (facts->own_uin != 0 && facts->notifications > 0) {
    snprintf(with, sizeof with, tr("%s · notifications: %d", "%s · уведомлений: %d"), tip,
             facts->notifications);
    text_copy(tip, with, sizeof tip);
  }
  text_copy(dst, tip, size < TRAY_TIP_SIZE ? size : TRAY_TIP_SIZE);
}

void main_window_title(int32_t own_uin, const char* nick_utf8, char* dst, int size) {
  if (own_uin == 0) {
    text_copy(dst, "Zorvi", size);
    return;
  }
  char nick[256];
  utf8_to_local(nick, sizeof nick, nick_utf8 ? nick_utf8 : "");
  char title[300];
  snprintf(title, sizeof title, "Zorvi - %s", nick);
  text_copy(dst, title, size);
}

int main_window_icon_choice(TrayConnection connection, int own_status) {
  // Status 7 and anything out of range end at 7 as well.
  if (connection == TRAY_SIGNED_IN && own_status >= 0 && own_status <= 6) return own_status;
  return 7;
}
