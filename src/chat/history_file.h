// Messages in memory and on disk: the `Message` record, the time-ordered
// message list every conversation holds (at most 1500 records), and the
// per-contact history files "history\<own uin>\<uin>.txt" in the data
// folder: an append-only log of message lines ("M") and state lines ("S")
// that is read back when a conversation opens or pages back.
#pragma once

#include <cstdint>

const int MessageListLimit = 1500;  // a list never holds more
const int MessageListDrop = 300;    // dropped at once when the limit is passed
const int HistoryFlagsSize = 8;

enum MessageState : int32_t {
  StateUnconfirmed = -2,  // read back from the file never confirmed
  StateRefused = -1,
  StatePending = 0,
  StateSent = 1,
  StateDelivered = 2,
  StateRead = 3,
};

struct Message {
  int32_t id;                  // server id; 0 = none
  uint32_t local_seq;          // own message waiting for its answer; 0 otherwise
  char direction;              // 'i' incoming, 'o' outgoing, 's' system line (never filed)
  uint32_t time;               // Unix seconds, server-corrected
  char flags[HistoryFlagsSize];  // a auto-reply, o sent while offline, c general chat, d delivered, r read
  int32_t sender_uin;          // general chat author; 0 otherwise
  char sender[64];
  int32_t state;               // MessageState
  char* text;                  // UTF-8, heap, owned
};

struct MessageList {
  Message** items;  // oldest first
  int count;
  int capacity;
  // No record holds a larger id: server ids grow, so a new message is told
  // from a repeat without a scan. Ids of listed records change only through
  // message_list_set_id.
  int32_t id_ceiling;
};

// A heap record with a copy of `text` (UTF-8); time 0 takes now_server().
// Flags keep only the letters a-z, at most 7.
Message* make_message(char direction, int32_t id, uint32_t time, const char* flags,
                      const char* text, int32_t state);
void free_message(Message* message);
// Keeps only the letters a-z of `flags`, at most 7 of them: a tab or a
// newline from the server must not reach a history line.
void clean_flags(char* dst, const char* flags);
bool flags_have(const Message* message, char letter);

// Ordered insertion. When the list passes 1500 records the 300 oldest are
// freed, but never the record just inserted: the caller may go on using it.
// Returns the index the record ended at.
int message_list_insert(MessageList* list, Message* message);
bool message_list_contains(const MessageList* list, int32_t id);
void message_list_set_id(MessageList* list, Message* message, int32_t id);
void message_list_clear(MessageList* list);  // frees every record
void message_list_free(MessageList* list);   // also the array

// ---- Files ---------------------------------------------------------------------
// Files belong to the signed-in account (the session's own UIN); while it
// is 0 nothing is read or written.
// "<data folder>\history\<own>\<uin>.txt"; dst holds MAX_PATH_TEXT bytes.
void history_path(int32_t own_uin, int32_t contact_uin, char* dst);
// One "M" line; nothing for UIN 2, own UIN 0, a null message or one without text.
void history_append_message(int32_t contact_uin, const Message* message);
// One "S" line; nothing for UIN 2, own UIN 0 or id <= 0.
void history_append_state(int32_t contact_uin, int32_t id, int32_t state);
// Reads the newest `count` message lines (and the state lines after them)
// into the list; returns how many message lines it selected.
int history_load(int32_t contact_uin, MessageList* list, int count);
void history_delete(int32_t contact_uin);

// The reader's parser on its own (fuzzing, the file loader): `bytes` is the
// whole file, `length` its size. Same result and return as history_load.
int history_parse(const char* bytes, int length, MessageList* list, int count);
// Formats one "M" line with its "\n" into dst; returns the length, or -1
// when it would not fit in `size` bytes.
int format_message_line(const Message* message, char* dst, int size);
