/*
 * Runs the text commands that act on a conversation and prints conversation and roster changes as
 * event lines. Each command reads a leading UIN, reports a usage error if there is none, and
 * otherwise calls the conversation or session code. Results come back separately: two observer
 * tables, installed during static initialisation, turn the models' callbacks into cli_event calls.
 */
#include "cli/chat_commands.h"

#include <cstdio>

#include "chat/conversation.h"
#include "cli/cli.h"
#include "contacts/roster.h"
#include "foundation/text.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/session.h"

namespace {

// Returned by value, so each call in an argument list has its own buffer, valid until the end of
// that full expression. Don't keep the text pointer longer. It holds 15 characters plus the
// terminator.
struct Number {
  char text[16];
};
Number number(long long value) {
  Number n;
  std::snprintf(n.text, sizeof n.text, "%lld", value);
  return n;
}

// The UIN at the start of the arguments, and where the rest begins; 0 when
// there is none.
int32_t leading_uin(const char* arguments, const char** rest) {
  const char* p = arguments;
  while (*p == ' ') ++p;
  if (!(*p >= '0' && *p <= '9')) return 0;
  int32_t uin = parse_int(p);
  while (*p >= '0' && *p <= '9') ++p;
  // Skips just one space, so further ones stay in the text: "12  hi" gives 12 and " hi".
  if (*p == ' ') ++p;
  if (rest) *rest = p;
  return uin;
}

// A typed 0 is refused just like a missing number.
bool uin_or_complain(int32_t uin, const char* usage) {
  if (uin > 0) return true;
  cli_event("error", {"usage", usage});
  return false;
}

void print_message(int32_t uin, const Message* m) {
  cli_event("msg", {number(uin).text, number(m->id).text, number(m->time).text, m->text});
}
void print_accepted(uint32_t seq, int32_t id) { cli_event("accepted", {number(seq).text, number(id).text}); }
void print_refused(uint32_t seq, const char* reason) { cli_event("refused", {number(seq).text, reason}); }
void print_delivered(int32_t id) { cli_event("delivered", {number(id).text}); }
void print_read(int32_t uin, int32_t id) { cli_event("read", {number(uin).text, number(id).text}); }
void print_typing(int32_t uin, bool typing) { cli_event("typing", {number(uin).text, typing ? "1" : "0"}); }
void print_system(int32_t uin, const char* text) { cli_event("system", {number(uin).text, cli_local_text(text)}); }
void print_status(const Contact* c) { cli_event("status", {number(c->uin).text, status_word(c->status)}); }
void print_roster(int contacts, int groups) { cli_event("roster", {number(contacts).text, number(groups).text}); }

// Entries are matched by position; their signatures all differ, so a misplaced one won't compile.
const ConversationObserver conversation_printer = {print_message, print_accepted, print_refused, print_delivered,
                                                   print_read,    print_typing,   print_system};
const RosterObserver roster_printer = {print_roster, print_status};

// Installed before main runs: the models only store the pointers.
struct Install {
  Install() {
    set_conversation_observer(&conversation_printer);
    set_roster_observer(&roster_printer);
  }
} install;

}  // namespace

void cmd_msg(const char* arguments) {
  const char* rest = "";
  int32_t uin = leading_uin(arguments, &rest);
  if (!uin_or_complain(uin, "msg <uin> <text>")) return;
  // The text comes as one line with the wire's escapes, in UTF-8; the
  // conversation takes what an input box holds: local text.
  int n = text_length(rest);
  char* utf8 = static_cast<char*>(mem_alloc(n + 1));
  mem_copy(utf8, rest, n);
  unescape_in_place(utf8);
  char* local = static_cast<char*>(mem_alloc(n + 1));
  utf8_to_local(local, n + 1, utf8);
  send_conversation_text(get_conversation(uin), local);
  mem_free(local);
  mem_free(utf8);
}

void cmd_read(const char* arguments) {
  int32_t uin = leading_uin(arguments, nullptr);
  if (!uin_or_complain(uin, "read <uin>")) return;
  mark_seen(get_conversation(uin));
}

void cmd_typing(const char* arguments) {
  // leading_uin leaves rest untouched when it finds no digits, hence the empty default.
  const char* rest = "";
  int32_t uin = leading_uin(arguments, &rest);
  if (!uin_or_complain(uin, "typing <uin> <0|1>")) return;
  // Anything but a leading 1, even a missing argument, means not typing. When offline, the command
  // does nothing and prints nothing.
  if (is_online()) send_typing(uin, rest[0] == '1');
}

void cmd_buzz(const char* arguments) {
  int32_t uin = leading_uin(arguments, nullptr);
  if (!uin_or_complain(uin, "buzz <uin>")) return;
  send_wake_up(get_conversation(uin));
}
