/*
 * Turns program links and the stored PendingAdd number into requests and windows. A link that
 * comes while offline is parked in pending_link, and run_stored_link later sends it back through
 * handle_zorvi_link. run_pending_actions handles that link first, then PendingAdd, then the
 * welcome toast.
 */
#include "app/link_actions.h"

#include <cstdio>

#include "app/link_seam.h"
#include "app/links.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "notify/toast_seam.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"

// The roster can also hold contacts with another membership, so finding a record is not enough.
static bool in_contact_list(int32_t uin) {
  const Contact* contact = find_contact(uin);
  return contact && contact->membership == InList;
}

// CADD with group 0, an empty nickname and the greeting as the request text.
static void add_for_chat(int32_t uin) {
  OutgoingLine line;
  begin_line(&line, "CADD", true);
  add_number_field(&line, uin);
  add_number_field(&line, 0);
  add_field(&line, "");
  add_text_field(&line, tr("Want to chat", "Хочу пообщаться"));
  send_request(&line, KIND_CADD, uin, 0);
}

static bool is_program_link(const char* text) {
  char start[7];
  text_copy(start, text ? text : "", sizeof start);
  return text_equal_nocase(start, "zorvi:");
}

void handle_zorvi_link(const char* text) {
  if (!is_program_link(text)) return;
  // The text is stored unparsed, cut at the first space or quote, and replaces a link already
  // waiting. A malformed one is dropped only when it is replayed online.
  if (!is_online()) {
    set_pending_link(text);
    return;
  }
  ZorviLink link = parse_zorvi_link(text);
  switch (link.kind) {
    case ZORVI_LINK_MSG:
      if (link.uin == session.own_uin) return;
      if (!in_contact_list(link.uin)) add_for_chat(link.uin);
      open_conversation(link.uin, true);
      break;
    case ZORVI_LINK_ADD:
      link_open_add_contact(link.uin);
      break;
    case ZORVI_LINK_INFO:
      link_open_profile(link.uin);
      break;
    case ZORVI_LINK_NONE:
      break;
  }
}

void run_stored_link() {
  if (!pending_link[0]) return;
  char link[PENDING_LINK_SIZE];
  text_copy(link, pending_link, sizeof link);
  // Cleared before handling, because handle_zorvi_link stores the link again if still offline;
  // clearing afterwards would lose it.
  pending_link[0] = 0;
  handle_zorvi_link(link);
}

void run_pending_actions() {
  run_stored_link();

  char pending_add[32];
  ini_read_string("Main", "PendingAdd", "", pending_add, sizeof pending_add);
  if (pending_add[0]) {
    // Reset before the number is checked, so a malformed or own number is not tried again at each
    // sign-in.
    ini_write_string("Main", "PendingAdd", nullptr);
    int32_t uin = 0;
    // Unlike a link's number, this text must be digits to its end: "123" passes, "123/" does not.
    if (parse_uin_text(pending_add, &uin) && uin != session.own_uin && !in_contact_list(uin)) {
      add_for_chat(uin);
      open_conversation(uin, true);
      add_system_line(uin, tr("Contact added from a link on the site", "Контакт добавлен по ссылке с сайта"));
    }
  }

  if (text_find_byte(session.account_flags, 'n')) {
    char text[256];
    snprintf(text, sizeof text,
             tr("Your Zorvi number: %d\nWrite it down - your friends will find you by it.",
                "Ваш номер Zorvi: %d\nЗапишите его - по нему вас найдут друзья."),
             (int)session.own_uin);
    show_toast(tr("Welcome to Zorvi!", "Добро пожаловать в Zorvi!"), text, 1, ToastInfo, 0);
  }
}
