/*
 * Turns client actions into protocol lines. Each sender fills an OutgoingLine on its stack with
 * begin_line, appends the fields in wire order and passes it to send_request with a kind and two
 * numbers. The dispatcher gets these back as kind, arg1 and arg2 of the pending request when the
 * answer arrives, so a change in what is passed here must be matched in ok_answer, err_answer and
 * data_line.
 */
#include "protocol/commands.h"

#include "protocol/line.h"
#include "protocol/pending.h"

namespace {

// Indexed by status code, so the order is fixed; the last entry also serves codes out of range.
const char* const STATUS_WORDS[8] = {"online", "ffc", "away", "na", "occupied", "dnd", "invisible", "offline"};

}  // namespace

const char* wire_status_word(int32_t code) {
  // A negative code has no word either; it goes out as the signed-out one.
  if (code < 0 || code > 7) return STATUS_WORDS[7];
  return STATUS_WORDS[code];
}

// The kind does not change the line sent, only whether the answer goes to on_roster_reply or
// finish_roster_reload.
int send_roster(int32_t kind) {
  OutgoingLine line;
  begin_line(&line, "ROSTER", true);
  return send_request(&line, kind, 0, 0);
}

int send_ack(int32_t id) {
  OutgoingLine line;
  begin_line(&line, "ACK", false);
  add_number_field(&line, id);
  return send_request(&line, KIND_ELSEWHERE, 0, 0);
}

// The sequence number goes first and the UIN second, the order in which on_message_accepted and
// on_message_refused receive them.
int send_message(int32_t uin, const char* text_utf8, int32_t seq) {
  OutgoingLine line;
  begin_line(&line, "MSG", true);
  add_number_field(&line, uin);
  add_field(&line, text_utf8);
  return send_request(&line, KIND_MSG, seq, uin);
}

int send_typing(int32_t uin, bool on) {
  OutgoingLine line;
  begin_line(&line, "TYPING", false);
  add_number_field(&line, uin);
  add_field(&line, on ? "1" : "0");
  return send_request(&line, KIND_ELSEWHERE, 0, 0);
}

int send_buzz(int32_t uin) {
  OutgoingLine line;
  begin_line(&line, "BUZZ", true);
  add_number_field(&line, uin);
  return send_request(&line, KIND_BUZZ, uin, 0);
}

int send_read(int32_t uin, int32_t id) {
  OutgoingLine line;
  begin_line(&line, "READ", false);
  add_number_field(&line, uin);
  add_number_field(&line, id);
  return send_request(&line, KIND_ELSEWHERE, 0, 0);
}

int send_status_code(int32_t code, const char* status_text_utf8) {
  OutgoingLine line;
  begin_line(&line, "STATUS", true);
  add_field(&line, wire_status_word(code));
  add_field(&line, status_text_utf8);
  return send_request(&line, KIND_STATUS, 0, 0);
}

// The UIN is remembered because the HM lines of the answer are filed under arg1, not under a field
// of their own.
int request_history(int32_t uin, int32_t before_id, int32_t count) {
  OutgoingLine line;
  begin_line(&line, "HIST", true);
  add_number_field(&line, uin);
  add_number_field(&line, before_id);
  add_number_field(&line, count);
  return send_request(&line, KIND_HIST, uin, 0);
}

int request_info(int32_t uin, int32_t kind) {
  OutgoingLine line;
  begin_line(&line, "INFO", true);
  add_number_field(&line, uin);
  return send_request(&line, kind, uin, 0);
}

int send_uin_command(const char* command, int32_t kind, int32_t uin, const char* extra_utf8) {
  OutgoingLine line;
  begin_line(&line, command, true);
  add_number_field(&line, uin);
  // Null leaves the field out, while an empty string is still added as a field.
  if (extra_utf8) add_field(&line, extra_utf8);
  return send_request(&line, kind, uin, 0);
}

int send_search(const char* const* fields, int count, int32_t kind) {
  OutgoingLine line;
  begin_line(&line, kind == KIND_RANDOM ? "RANDOM" : "SEARCH", true);
  // A null list is allowed and sends the command without fields.
  for (int i = 0; fields && i < count; i++) add_field(&line, fields[i]);
  return send_request(&line, kind, 0, 0);
}

int send_chat_command(const char* word, int32_t kind, int32_t uin, int32_t seconds) {
  OutgoingLine line;
  begin_line(&line, "CCHAT", true);
  add_field(&line, word);
  if (kind != KIND_CHAT_SUB) add_number_field(&line, uin);
  // Only -1 omits the field; 0 is sent. With UIN 5, seconds 60 gives the word, 5, 60, and -1 gives
  // the word, 5.
  if (seconds != -1) add_number_field(&line, seconds);
  return send_request(&line, kind, uin, 0);
}
