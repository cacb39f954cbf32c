// The history view, window class ZrvHist: the custom-drawn, scrolling list
// of one conversation's messages (headers with time and delivery marks,
// wrapped bodies with links and smileys, day separators, the paging row),
// with selection, copying, quoting, search and the message menu. It owns
// only its view state and a cache of laid-out heights; the messages stay
// the conversation's. The arithmetic is chat/history_layout.h.
#pragma once

#include <windows.h>

struct Conversation;

// A child window with client edge, vertical scroll bar and tab stop that
// shows `list`; the class is registered on first use.
HWND create_history_view(HWND parent, Conversation* list, int control_id);
// The history dialog's search: true when a message was found and selected.
bool find_in_history_view(HWND view, const char* text);
// Copies message `index`, or every message for -1, to the clipboard.
void copy_messages(HWND view, int index);
// Forgets every laid-out height (the message font changed) and lays out again.
void reset_history_view_layout(HWND view);
// refresh_history_view (chat/history_view_seam.h) takes the view's HWND.

// The smiley code at text, its index and length; -1 when none starts there.
int history_smiley_at(const char* text, int length, int* code_length);
