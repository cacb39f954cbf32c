// Recording doubles of the window operations the roster and the
// conversations call: toasts, sounds, the tray, the contact list, history
// views and conversation windows. The conversation window double keeps a
// tiny model of windows and tabs so that tests can say which window is in
// front. Tests call reset_messaging_seam_doubles() first.
#pragma once

struct Conversation;
struct MessageWindow;

struct ToastCall {
  char title[160];
  char text[400];
  int icon, kind, key;
};
struct ToastDouble {
  int count;
  ToastCall calls[32];  // the first 32
  ToastCall last;
};
extern ToastDouble toast_double;

struct SoundDouble {
  int count;
  int played[64];  // indexes, in order (the first 64)
};
extern SoundDouble sound_double;
int sounds_played(int index);  // how many times that sound was asked for

struct TrayDouble {
  int updates;
};
extern TrayDouble tray_double;

struct ContactListDouble {
  int scroll_updates;
  int repaints;
};
extern ContactListDouble contact_list_double;

struct HistoryViewDouble {
  int refreshes;
  void* last_view;
  bool last_to_bottom;
};
extern HistoryViewDouble history_view_double;

const int FakeWindowTabs = 16;
struct FakeMessageWindow {
  bool open;
  Conversation* tabs[FakeWindowTabs];
  int views[FakeWindowTabs];  // addresses serve as history view handles
  int inputs[FakeWindowTabs];
  int tab_count;
  Conversation* active;
  bool foreground;   // set by tests; bring_window_to_front sets it too
  bool visible;
  int flashes, shakes, layouts, titles, repaints, raised, offer_checks;
};
struct ConversationWindowDouble {
  FakeMessageWindow windows[8];
  int created;
  int newest;          // index of the newest open window, -1 none
  int closed_all;
  int relayout_all;
  bool refuse_create;  // create_message_window answers null
};
extern ConversationWindowDouble window_double;
FakeMessageWindow* fake_window(MessageWindow* window);

void reset_messaging_seam_doubles();
