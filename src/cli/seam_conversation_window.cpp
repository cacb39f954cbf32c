// zorvi-cli has no conversation windows: no window ever exists, so every
// incoming message counts as unread until a "read" command marks it seen.
#include "chat/conversation_window_seam.h"

MessageWindow* newest_message_window() { return nullptr; }
MessageWindow* create_message_window() { return nullptr; }
void add_conversation_tab(MessageWindow* window, Conversation* conversation) {}
int window_tab_count(MessageWindow* window) { return 0; }
Conversation* active_conversation(MessageWindow* window) { return nullptr; }
void activate_conversation_tab(MessageWindow* window, Conversation* conversation) {}
void bring_window_to_front(MessageWindow* window) {}
void show_window_quietly(MessageWindow* window) {}
void raise_window(MessageWindow* window) {}
bool is_foreground_window(MessageWindow* window) { return false; }
void flash_window(MessageWindow* window) {}
void start_shake(MessageWindow* window) {}
void layout_window(MessageWindow* window) {}
void update_window_title(MessageWindow* window) {}
void repaint_window(MessageWindow* window) {}
void relayout_all_windows() {}
void close_all_conversation_windows() {}
void start_offer_check(MessageWindow* window) {}
