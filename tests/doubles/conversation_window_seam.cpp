/*
 * Models conversation windows as eight in-memory slots. A MessageWindow pointer given out here is
 * really the address of a slot, and fake_window casts it back so tests can inspect it.
 * create_message_window claims a slot, add_conversation_tab ties a conversation to it, and the
 * remaining operations set the slot's flags or count the calls. Tests must reset first, because
 * the "no window" state is newest at -1, not zero.
 */
#include "chat/conversation.h"
#include "chat/conversation_window_seam.h"
#include "doubles/messaging_seams_double.h"

ConversationWindowDouble window_double;

namespace {
MessageWindow* handle(int index) { return reinterpret_cast<MessageWindow*>(&window_double.windows[index]); }
}  // namespace

FakeMessageWindow* fake_window(MessageWindow* window) { return reinterpret_cast<FakeMessageWindow*>(window); }

void reset_messaging_seam_doubles() {
  toast_double = ToastDouble{};
  sound_double = SoundDouble{};
  tray_double = TrayDouble{};
  contact_list_double = ContactListDouble{};
  history_view_double = HistoryViewDouble{};
  window_double = ConversationWindowDouble{};
  // Zero-initialising leaves newest at 0, which would make newest_message_window return slot 0
  // although it was never opened.
  window_double.newest = -1;
}

MessageWindow* newest_message_window() {
  return window_double.newest >= 0 ? handle(window_double.newest) : nullptr;
}

// Takes the lowest closed slot and wipes it, so no tabs or counters carry over. Returns null when
// creation is refused or all eight are open.
MessageWindow* create_message_window() {
  if (window_double.refuse_create) return nullptr;
  for (int i = 0; i < 8; ++i) {
    if (window_double.windows[i].open) continue;
    window_double.windows[i] = FakeMessageWindow{};
    window_double.windows[i].open = true;
    window_double.created++;
    window_double.newest = i;
    return handle(i);
  }
  return nullptr;
}

// The tab's view and input handles are addresses inside the slot, so they differ per tab. A
// seventeenth tab is ignored, leaving the conversation's pointers unchanged. Adding does not make
// the tab active.
void add_conversation_tab(MessageWindow* window, Conversation* conversation) {
  FakeMessageWindow* w = fake_window(window);
  if (!w || w->tab_count == FakeWindowTabs) return;
  int i = w->tab_count++;
  w->tabs[i] = conversation;
  conversation->window = window;
  conversation->history_view = &w->views[i];
  conversation->input_box = &w->inputs[i];
}

int window_tab_count(MessageWindow* window) { return window ? fake_window(window)->tab_count : 0; }

Conversation* active_conversation(MessageWindow* window) { return window ? fake_window(window)->active : nullptr; }

void activate_conversation_tab(MessageWindow* window, Conversation* conversation) {
  if (window) fake_window(window)->active = conversation;
}

void bring_window_to_front(MessageWindow* window) {
  if (!window) return;
  // Clearing every slot first keeps at most one window in front.
  for (FakeMessageWindow& other : window_double.windows) other.foreground = false;
  fake_window(window)->foreground = true;
  fake_window(window)->visible = true;
}

void show_window_quietly(MessageWindow* window) {
  if (window) fake_window(window)->visible = true;
}
void raise_window(MessageWindow* window) {
  if (window) fake_window(window)->raised++;
}
bool is_foreground_window(MessageWindow* window) { return window && fake_window(window)->foreground; }
void flash_window(MessageWindow* window) {
  if (window) fake_window(window)->flashes++;
}
void start_shake(MessageWindow* window) {
  if (window) fake_window(window)->shakes++;
}
void layout_window(MessageWindow* window) {
  if (window) fake_window(window)->layouts++;
}
void update_window_title(MessageWindow* window) {
  if (window) fake_window(window)->titles++;
}
void repaint_window(MessageWindow* window) {
  if (window) fake_window(window)->repaints++;
}
void relayout_all_windows() { window_double.relayout_all++; }
void close_all_conversation_windows() {
  window_double.closed_all++;
  for (FakeMessageWindow& w : window_double.windows) {
    // Conversations are closed before their slot is wiped, since they still point into it.
    for (int i = 0; i < w.tab_count; ++i) close_conversation_tab(w.tabs[i]);
    w = FakeMessageWindow{};
  }
  window_double.newest = -1;
}
void start_offer_check(MessageWindow* window) {
  if (window) fake_window(window)->offer_checks++;
}
