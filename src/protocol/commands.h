// The convenience senders: each builds one whole line of the command table
// and sends it with send_request, remembering what its answer is about.
// All return send_request's result: the tag (1 when untagged) or 0 when no
// transport is open. Text parameters named *_utf8 go out unchanged; the
// others are Windows-1251 and are converted.
#pragma once

#include <cstdint>

// ROSTER, kind KIND_ROSTER (first load) or KIND_ROSTER_RELOAD.
int send_roster(int32_t kind);
int send_ack(int32_t id);
// MSG with a text already prepared in UTF-8; the answer carries seq and uin.
int send_message(int32_t uin, const char* text_utf8, int32_t seq);
int send_typing(int32_t uin, bool on);
int send_buzz(int32_t uin);
int send_read(int32_t uin, int32_t id);
// STATUS with the wire word of a status code (above 7 goes out as
// "offline") and the status text as stored, in UTF-8.
int send_status_code(int32_t code, const char* status_text_utf8);
// HIST: count messages older than before_id (0 = the newest ones).
int request_history(int32_t uin, int32_t before_id, int32_t count);
// INFO with kind KIND_INFO_CONTACT, KIND_INFO_OWN or KIND_INFO_PROFILE.
int request_info(int32_t uin, int32_t kind);
// The command, the number uin, and extra_utf8 as a field when not null;
// used for CDEL, AUTHREQ, GROUPDEL (a group id for uin), AVATAR, HISTDEL.
int send_uin_command(const char* command, int32_t kind, int32_t uin, const char* extra_utf8);

// SEARCH (kind KIND_SEARCH) or RANDOM (KIND_RANDOM) with the fields as
// given, in UTF-8: "key=value" fields for SEARCH, the gender letter and the
// minimum and maximum age for RANDOM.
int send_search(const char* const* fields, int count, int32_t kind);
// CCHAT with the word, the UIN and the seconds when not -1 (kinds
// KIND_CHAT_SUB to KIND_CHAT_UNBAN); the subscription carries the word
// alone, its answer still finds the UIN.
int send_chat_command(const char* word, int32_t kind, int32_t uin, int32_t seconds);

// The wire word of a status code: the eight words, "offline" above 7.
const char* wire_status_word(int32_t code);
