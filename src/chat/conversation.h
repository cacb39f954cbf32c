// Conversations: one record per contact with its ordered message list,
// unread counts, typing and read notices and the offer to add a stranger,
// and every flow that changes them: sending (clean-up, split, delivery
// states), receiving, server history, typing both ways, wake-ups. The
// windows that show a conversation are reached through the conversation
// window and history view seams; toasts, sounds and the tray through theirs.
#pragma once

#include <cstdint>

#include "chat/history_file.h"

struct MessageWindow;  // a conversation window (the windows layer owns it)

const int GeneralChatUin = 2;
const int ServiceUin = 1;
const int SendChunkBytes = 2000;     // a MSG carries at most this much (display code page)
const int SendChunkSearchEnd = 1501; // a cut is looked for from 2000 down to here
const int OpenLoadCount = 40;        // messages read from the file when a conversation opens
const int PagingStep = 100;          // more read from the file per page back
const uint32_t TypingRepeatMs = 4000;
const uint32_t TypingIdleMs = 5000;
const uint32_t TypingShownMs = 7000;
const uint32_t OfferDoneMs = 3500;

enum AddState : int32_t {
  AddOffered = 0, Adding = 1, Added = 2, AwaitingAuth = 3, AddClosed = 4,
};

struct Conversation {
  int32_t uin;
  MessageList messages;
  MessageWindow* window;        // the window whose tab shows it; null while not shown
  void* history_view;           // its history view; null while not shown
  void* input_box;              // its input box; null while not shown
  int32_t unread;
  uint32_t typing_sent_at;
  uint32_t last_input_at;
  bool typing_sent;             // a TYPING 1 is outstanding
  bool server_history_requested;
  bool more_history;
  int32_t last_read_sent;
  int32_t add_state;            // AddState
  uint32_t add_state_at;
  int32_t file_count;           // how many messages the last file load asked for
};

struct Conversations {
  Conversation** items; int count; int capacity;  // unordered
  int32_t total_unread;          // over all conversations, never below 0
  int32_t general_chat_unread;
  uint32_t local_seq;            // incremented before each use; never reset in a run
  int32_t account_uin;           // the account whose conversations these are
};
extern Conversations conversations;

// ---- Records and windows ----------------------------------------------------------
Conversation* find_conversation(int32_t uin);
// Finds or creates; a new one loads the newest 40 messages of its file.
Conversation* get_conversation(int32_t uin);
void open_conversation(int32_t uin, bool activate);
void close_conversation_tab(Conversation* conversation);
// The window shows this conversation's tab now (the window calls it).
void on_tab_activated(Conversation* conversation);
void mark_seen(Conversation* conversation);
// A system line (display code page) that is shown but never filed.
void add_system_line(int32_t uin, const char* text);
void refresh_conversation(Conversation* conversation, bool to_bottom);
void refresh_contact_windows(int32_t uin);
void open_first_unread();

// ---- Account --------------------------------------------------------------------
// The server accepted `own_uin`. When it differs from the account signed in
// before in this run, that account's windows, conversations, unread counts
// and roster are dropped before the new roster loads.
void conversations_begin_account(int32_t own_uin);

// The connection is gone (lost, signed out or ended by the server): own
// messages still waiting for their OK will never get it. Whether the server
// took them is unknown, so they are filed as they stand (state 0, which
// reads back as unconfirmed) and show no mark, instead of a pending mark
// forever and nothing on disk.
void conversations_connection_lost();

// ---- The user's actions (the windows call these) --------------------------------
// The input box text (display code page). Returns true when it was sent and
// the box should be cleared; false keeps it (nothing to send, or offline).
bool send_conversation_text(Conversation* conversation, const char* text);
// Splits cleaned text into MSG chunks (display code page); returns the count
// and fills starts/lengths (up to max entries).
int split_message_text(const char* text, int length, int* starts, int* lengths, int max);
// Clean-up before sending: carriage returns removed, trailing newlines and
// spaces cut, leading newlines skipped. Writes into dst (size bytes).
int clean_outgoing_text(const char* text, char* dst, int size);
void on_input_changed(Conversation* conversation, bool text_empty);
void send_wake_up(Conversation* conversation);
// Earlier messages for the history view: from the server while connected
// and a server id is known, otherwise from the file.
void fetch_older_messages(Conversation* conversation);
// The offer bar.
bool offer_bar_shown(const Conversation* conversation);
void offer_add_contact(Conversation* conversation);
void offer_block_confirmed(Conversation* conversation);  // the user said Yes
void offer_close(Conversation* conversation);
void offer_check_tick();  // the window's 500 ms check

// ---- Timers ---------------------------------------------------------------------
// The main window's 1 s tick: flashes windows with unread tabs, ends stale
// typing notices.
void conversations_tick();

// ---- Server events (the dispatcher calls these; texts are UTF-8) --------------------
void on_message(int32_t id, int32_t sender_uin, uint32_t time, const char* flags, const char* text);
// time 0: the server gave none.
void on_message_accepted(uint32_t local_seq, int32_t uin, int32_t id, uint32_t time);
void on_message_refused(uint32_t local_seq, int32_t uin, const char* reason);
void on_sent_elsewhere(int32_t id, int32_t uin, uint32_t time, const char* text);
void on_delivered(int32_t id);
void on_read(int32_t uin, int32_t id);
void on_typing(int32_t uin, bool typing);
void on_buzz(int32_t uin, uint32_t time);
// code 0 = success; otherwise the ERR code and its text.
void on_buzz_result(int32_t uin, int code, const char* text);
void on_history_message(int32_t uin, int32_t id, int32_t sender_uin, int32_t recipient_uin,
                        uint32_t time, const char* flags, const char* text);
void on_history_done(int32_t uin, int count, bool more);
// error null: the CADD succeeded with `word` ("ok" or "wait").
void on_add_result(int32_t uin, const char* word, const char* error);

// ---- Observer (zorvi-cli, tests) ---------------------------------------------------
// Called after the model changed; the windows use their seams instead.
// Null members are skipped. Texts are UTF-8 unless said.
struct ConversationObserver {
  void (*message)(int32_t uin, const Message* message);            // a new incoming message
  void (*accepted)(uint32_t local_seq, int32_t id);
  void (*refused)(uint32_t local_seq, const char* reason);
  void (*delivered)(int32_t id);
  void (*read)(int32_t uin, int32_t id);
  void (*typing)(int32_t uin, bool typing);
  void (*system_line)(int32_t uin, const char* text);              // display code page
};
void set_conversation_observer(const ConversationObserver* observer);  // null removes

// Back to a fresh process's conversations (tests).
void reset_conversations();
