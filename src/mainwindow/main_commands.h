// What the main window's commands do that needs no window: the direct
// status change, "Change user", and the table of operations that windows of
// other subsystems provide (people search, profile, settings, dialogs, the
// side panel, the updater...). An operation that is not provided yet leaves
// its menu item greyed and its region silent; the providing module sets its
// member at start-up. UI thread only.
#pragma once

#include <cstdint>

struct HttpJob;

struct MainActions {
  // The people dialog: mode 0 add contact, 1 find people, 2 random partner;
  // text: a search to start (local text), may be null.
  void (*people_dialog)(int mode, const char* text);
  void (*status_message_dialog)(int status);
  // Modal text prompt (local text); true on OK.
  bool (*prompt_text)(const char* title, const char* label, char* buffer, int limit);
  void (*own_profile)();
  void (*change_avatar)();
  void (*settings_dialog)(int tab);  // 0 the first tab, 1 notifications
  void (*lists_dialog)();
  // True when confirmed with new settings.
  bool (*connection_settings)();
  void (*about)();
  void (*history_dialog)();
  void (*update_window)();
  void (*check_updates)();  // reports the result even when current
  void (*update_timer)();   // every second: the updater keeps its own 12-hour schedule
  bool (*update_available)();
  const char* (*update_version)();  // the newer version's text
  void (*auth_window)(int32_t from_uin);
  int (*auth_request_count)();
  void (*clear_auth_queue)();
  void (*add_contact_dialog)(int32_t uin);
  // The side panel: tab -1 toggles, 0-4 shows that tab.
  void (*side_panel)(int tab);
  void (*hide_side_panel)();
  // The main window moved, was activated or restored: the panel follows
  // it (show: show it again when the user had it open).
  void (*side_panel_follow)(bool show);
  bool (*side_panel_shown)();
  void (*read_all_notifications)();
  int (*service_unread)(int tab);
  int (*unread_mail)();
  void (*forget_unread_mail)();
  // Receivers of finished one-shot GETs by purpose; each takes the job and frees it.
  void (*update_check_done)(HttpJob* job);
  void (*banner_done)(HttpJob* job);
  void (*services_http_done)(HttpJob* job);
};
extern MainActions main_actions;

// Whether a command of the main window's menus has something to run.
bool main_command_wired(int command);

// The direct path of a status choice: ends auto-away; 7 signs out; else the
// status for the next sign-in, sent at once when online, or a sign-in with
// the saved login (the sign-in window when none is saved) when offline.
void set_own_status(int status);

// "Change user", the part without windows: signs out, closes the
// conversation windows, empties the roster, forgets the account (nick, UIN,
// unread counts, avatar hash), the waiting authorization requests and the
// system messages, turns AutoLogin off and saves the settings. The window
// then hides itself and shows the sign-in window.
void change_user_model();

// The main window's 500 ms timer without the window: the blink phase turns
// while unread messages wait and falls back to 0 when none do; the tray
// icon is redrawn when the phase changed and on every step while a
// connection is being made, since its connecting icon alternates every
// 500 ms. True when the window's status button wants a repaint (states 1
// and 2).
bool blink_timer_step(int* blink_phase);

// A finished one-shot GET posted to the main window: purpose 1 goes to the
// update check, 3 to the banners, any other to the side panel. A job whose
// receiver is not in this build is freed here (it owns its body).
void route_http_job(HttpJob* job);

// "Create group" after the prompt: GROUPADD with the name; false for an empty one.
bool create_group(const char* name);

// A second start's copied data: only identifier 1 with a pointer counts, and
// exactly the byte count given is read (at most 299 bytes, up to a zero and
// cut at a space or double quote, as receive_handover does). False when the
// data is not a hand-over.
bool take_handover(uint32_t identifier, const void* data, uint32_t length, char* dst, int size);
