/*
 * Carries out main window commands that need no window and reaches the other subsystems through
 * main_actions, a table of function pointers that starts out null. main_command_wired tells
 * whether a command has its entry, and the code here tests a pointer before calling it. Status and
 * account changes work on the shared session and settings, and end auto-away before saving,
 * because its save hook would otherwise store the earlier status.
 */
#include "mainwindow/main_commands.h"

#include "app/settings.h"
#include "app/startup_rules.h"
#include "app/title_seam.h"
#include "app/tray_seam.h"
#include "chat/conversation.h"
#include "chat/conversation_window_seam.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "mainwindow/auto_away.h"
#include "mainwindow/menu_model.h"
#include "mainwindow/system_messages.h"
#include "net/http_jobs.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"
#include "signin/signin_window_seam.h"

MainActions main_actions;

bool main_command_wired(int command) {
  const MainActions& a = main_actions;
  if (command >= CMD_STATUS_FIRST && command <= CMD_STATUS_FIRST + 7) return true;
  if (command >= CMD_SERVICE_FIRST && command < CMD_SERVICE_FIRST + SERVICE_COUNT) return a.side_panel != nullptr;
  switch (command) {
    case CMD_STATUS_MESSAGE:
    case CMD_STATUS_MESSAGE_MAIN: return a.status_message_dialog != nullptr;
    case CMD_ADD_CONTACT:
    case CMD_FIND_PEOPLE:
    case CMD_RANDOM_PARTNER: return a.people_dialog != nullptr;
    case CMD_CREATE_GROUP: return a.prompt_text != nullptr;
    case CMD_MY_PROFILE: return a.own_profile != nullptr;
    case CMD_CHANGE_AVATAR: return a.change_avatar != nullptr;
    case CMD_SETTINGS:
    case CMD_NOTIFY_SETTINGS: return a.settings_dialog != nullptr;
    case CMD_IGNORED: return a.lists_dialog != nullptr;
    case CMD_CONNECTION: return a.connection_settings != nullptr;
    case CMD_ABOUT: return a.about != nullptr;
    case CMD_HISTORY: return a.history_dialog != nullptr;
    case CMD_UPDATE: return a.check_updates != nullptr || a.update_window != nullptr;
    case CMD_AUTH_REQUESTS: return a.auth_window != nullptr;
    case CMD_READ_ALL: return a.read_all_notifications != nullptr;
    case CMD_SIDE_PANEL: return a.side_panel != nullptr;
  }
  return true;  // website, help, change user, exit, hide offline, open/hide, sounds
}

void set_own_status(int status) {
  cancel_auto_away();
  if (status == 7) {
    sign_out();
    return;
  }
  if (status < 0 || status > 6) return;
  // Set before start_session below. In the states between offline and online neither branch runs,
  // so the choice is just kept here and saved.
  session.wanted_status = status;
  if (is_online()) {
    session.own_status = status;
    send_status_code(status, session.status_text);
    update_title();
  } else if (session.state == Offline) {
    if (settings.login[0] && settings.password[0]) {
      start_session();
    } else {
      show_sign_in(nullptr);
      return;
    }
  }
  save_settings();
}

void change_user_model() {
  if (session.state != Offline) sign_out();
  close_all_conversation_windows();
  clear_roster();
  rebuild_rows();
  session.own_uin = 0;
  session.own_nick[0] = 0;
  session.own_avatar_hash[0] = 0;
  // The conversations themselves stay. Their counters and the total are cleared together, since
  // the blink step goes by the total alone.
  for (int i = 0; i < conversations.count; i++) conversations.items[i]->unread = 0;
  conversations.total_unread = 0;
  if (main_actions.forget_unread_mail) main_actions.forget_unread_mail();
  if (main_actions.clear_auth_queue) main_actions.clear_auth_queue();
  clear_system_messages();
  cancel_auto_away();
  settings.auto_login = 0;
  save_settings();
  update_title();
}

bool blink_timer_step(int* blink_phase) {
  bool redraw = false;
  if (conversations.total_unread > 0) {
    *blink_phase ^= 1;
    redraw = true;
  } else if (*blink_phase) {
    *blink_phase = 0;
    redraw = true;
  }
  // RetryWait redraws the tray but is left out of the result, so the status button gets no repaint
  // while waiting to retry.
  if (session.state == Connecting || session.state == Handshake || session.state == RetryWait) redraw = true;
  if (redraw) tray_update();
  return session.state == Connecting || session.state == Handshake;
}

void route_http_job(HttpJob* job) {
  if (!job) return;
  void (*receiver)(HttpJob*) = job->purpose == HTTP_PURPOSE_UPDATER ? main_actions.update_check_done
                               : job->purpose == HTTP_PURPOSE_BANNER ? main_actions.banner_done
                                                                     : main_actions.services_http_done;
  // The job changes owner here: a receiver takes over freeing it, and a null table entry leaves
  // that to the else branch, so the job must not be touched after this call.
  if (receiver) {
    receiver(job);
  } else {
    free_http_job(job);
  }
}

bool create_group(const char* name) {
  if (!name || !name[0]) return false;
  OutgoingLine line;
  begin_line(&line, "GROUPADD", true);
  add_field(&line, to_utf8(name));
  // True means the request got a non-zero result from send_request, not that the server has
  // created the group.
  return send_request(&line, KIND_GROUPADD, 0, 0) != 0;
}

bool take_handover(uint32_t identifier, const void* data, uint32_t length, char* dst, int size) {
  if (size > 0) dst[0] = 0;
  if (identifier != 1 || !data || size <= 0) return false;
  char raw[HANDOVER_TEXT_SIZE];
  // The length is compared as unsigned before the cast: 0x80000000 would turn negative as an int,
  // but here it is cut to the buffer size less one. That spare byte takes the zero, which the
  // incoming block need not contain.
  int n = length < (uint32_t)(sizeof raw - 1) ? (int)length : (int)sizeof raw - 1;
  mem_copy(raw, data, n);
  raw[n] = 0;
  receive_handover(raw, n, dst, size);
  return true;
}
