// The conversation window (tabs of conversations) as the conversation model
// drives it. The windows layer owns MessageWindow; the core only passes the
// pointers back. Every operation accepts a null window and then does nothing.
#pragma once

struct MessageWindow;
struct Conversation;

// The most recently created message window, or null when none is open.
MessageWindow* newest_message_window();
MessageWindow* create_message_window();
// Appends the conversation as a tab with its own history view and input
// box, and sets conversation->window, history_view and input_box.
void add_conversation_tab(MessageWindow* window, Conversation* conversation);
int window_tab_count(MessageWindow* window);
// The conversation of the window's active tab, or null.
Conversation* active_conversation(MessageWindow* window);
// Makes the conversation's tab the active one (lays the window out for it).
void activate_conversation_tab(MessageWindow* window, Conversation* conversation);
// Restores it when minimized, shows it, brings it to the foreground and
// focuses the input box of the active tab.
void bring_window_to_front(MessageWindow* window);
// Shows a hidden window without taking the focus; repaints the tab strip.
void show_window_quietly(MessageWindow* window);
// Restores it when minimized and raises it to the top without the focus.
void raise_window(MessageWindow* window);
bool is_foreground_window(MessageWindow* window);
void flash_window(MessageWindow* window);
void start_shake(MessageWindow* window);
void layout_window(MessageWindow* window);   // also shows or hides the offer bar
void update_window_title(MessageWindow* window);
void repaint_window(MessageWindow* window);  // header, typing line, tab strip
void relayout_all_windows();
void close_all_conversation_windows();
// The window's 500 ms check runs offer_check_tick while an offer is done.
void start_offer_check(MessageWindow* window);
