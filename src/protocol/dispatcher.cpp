#include "protocol/dispatcher.h"

#include <cstdio>

#include "app/title_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "mainwindow/auto_away.h"
#include "notify/toast_seam.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"

namespace {

// A split line; a field the line does not have reads as empty (or 0).
struct Fields {
  char** f;
  int n;
};

const char* text_at(const Fields& line, int i) { return i < line.n ? line.f[i] : ""; }
int32_t number_at(const Fields& line, int i) { return field_number(text_at(line, i)); }
uint32_t time_at(const Fields& line, int i) { return static_cast<uint32_t>(number_at(line, i)); }

bool is_command(const Fields& line, const char* word) { return text_equal(line.f[0], word); }

bool starts_with(const char* text, const char* prefix) {
  for (; *prefix; prefix++, text++)
    if (*text != *prefix) return false;
  return true;
}

// "t" and digits: the tag of an answer. A looser test would take an event
// whose first argument is a text that happens to start with "t" (a NOTICE
// "today...") for a data line and lose it.
bool is_tag_field(const char* field) {
  if (field[0] != 't' || !field[1]) return false;
  for (const char* p = field + 1; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool is_roster_kind(int32_t kind) { return kind == KIND_ROSTER || kind == KIND_ROSTER_RELOAD; }

void toast(const char* title, const char* text, int icon) { show_toast(title, text, icon, ToastInfo, 0); }

const char* zorvi_title() { return "Zorvi"; }

// The first run of digits in a text ("15", "wait 15 s"), or 0.
int first_number_in(const char* text) {
  for (const char* p = text; *p; p++)
    if (*p >= '0' && *p <= '9') return parse_int(p);
  return 0;
}

void generic_error(int code, const char* text_utf8) {
  char message[1024];
  format_error_text(code, text_utf8, message, static_cast<int>(sizeof message));
  toast(zorvi_title(), message, ToastIconInfo);
}

void request_own_avatar() {
  if (session.own_uin > 0) send_uin_command("AVATAR", KIND_AVATAR, session.own_uin, nullptr);
}

// INFO about the own account: the avatar hash and the nick.
void apply_own_info(const Fields& line) {
  for (int i = 2; i < line.n; i++) {
    const char* field = line.f[i];
    if (starts_with(field, "avatar=")) {
      const char* hash = field + 7;
      char stored[SessionAvatarHashSize];
      text_copy(stored, hash, static_cast<int>(sizeof stored));
      if (!text_equal(stored, session.own_avatar_hash)) {
        text_copy(session.own_avatar_hash, stored, SessionAvatarHashSize);
        if (stored[0]) request_own_avatar();
      }
    } else if (starts_with(field, "nick=")) {
      text_copy_utf8(session.own_nick, field + 5, SessionNickSize);
    }
  }
  // The own nick and picture are shown in the title and in every
  // conversation window.
  update_title();
  refresh_contact_windows(session.own_uin);
}

void apply_own_avatar_set(const Fields& line) {
  text_copy(session.own_avatar_hash, text_at(line, 2), SessionAvatarHashSize);
  if (session.own_avatar_hash[0]) request_own_avatar();
  refresh_contact_windows(session.own_uin);
  rebuild_rows();
}

void ok_answer(const PendingRequest& request, const Fields& line) {
  switch (request.kind) {
    case KIND_LOGIN:
      on_login_reply(line.f, line.n, request.arg1);
      return;
    case KIND_ROSTER:
      on_roster_reply();
      return;
    case KIND_ROSTER_RELOAD:
      finish_roster_reload();
      return;
    case KIND_READY:
      on_ready_reply();
      return;
    case KIND_MSG:
      // A missing server time reads as 0: the message keeps its own.
      on_message_accepted(static_cast<uint32_t>(request.arg1), request.arg2, number_at(line, 2), time_at(line, 3));
      return;
    case KIND_BUZZ:
      on_buzz_result(request.arg1, 0, "");
      return;
    case KIND_HIST:
      on_history_done(request.arg1, number_at(line, 2), number_at(line, 3) != 0);
      return;
    case KIND_INFO_OWN:
      apply_own_info(line);
      return;
    case KIND_INFO_CONTACT:
    case KIND_INFO_PROFILE:
      // A stranger who wrote is asked about so that a name can be shown:
      // the roster takes its share of every profile answer.
      apply_profile_info(request.arg1, line.f + 2, line.n - 2);
      return;
    case KIND_PROFILE:
      toast(tr("Profile", "Профиль"), tr("Changes saved.", "Изменения сохранены."), ToastIconInfo);
      request_info(session.own_uin, KIND_INFO_OWN);
      return;
    case KIND_CADD: {
      const char* word = text_at(line, 2);
      if (!word[0]) word = "ok";
      on_add_result(request.arg1, word, nullptr);
      if (text_equal(word, "wait"))
        toast(tr("Request sent", "Запрос отправлен"),
              tr("Contact added. Waiting for authorization.", "Контакт добавлен. Ожидается авторизация."), 10);
      begin_roster_reload(RosterReload);
      return;
    }
    case KIND_CDEL:
    case KIND_CMOVE:
    case KIND_CALIAS:
    case KIND_GROUPADD:
    case KIND_GROUPREN:
    case KIND_GROUPDEL:
    case KIND_LISTSET:
      // The server's list is re-read after every change.
      begin_roster_reload(RosterReload);
      return;
    case KIND_AUTHREQ:
      toast(tr("Request sent", "Запрос отправлен"), tr("Authorization request sent.", "Запрос авторизации отправлен."), 10);
      return;
    case KIND_AVATAR:
      on_avatar_reply(request.arg1, text_at(line, 2), text_at(line, 4));
      return;
    case KIND_AVATARSET:
      apply_own_avatar_set(line);
      return;
    case KIND_PASSWD:
      toast(tr("Password", "Пароль"), tr("Password changed.", "Пароль изменён."), ToastIconInfo);
      return;
    case KIND_REPORT:
      toast(tr("Report", "Жалоба"),
            tr("The report has been sent to the administrators.", "Жалоба отправлена администраторам."),
            ToastIconInfo);
      return;
    default:
      // STATUS, PING and every kind whose answer has no effect here.
      return;
  }
}

void err_answer(const PendingRequest& request, const Fields& line) {
  int code = number_at(line, 2);
  const char* text = text_at(line, 3);
  switch (request.kind) {
    case KIND_LOGIN:
      on_login_error(line.f, line.n);
      return;
    case KIND_ROSTER:
    case KIND_READY:
      on_handshake_error();
      return;
    case KIND_MSG:
      on_message_refused(static_cast<uint32_t>(request.arg1), request.arg2, text);
      return;
    case KIND_BUZZ:
      on_buzz_result(request.arg1, code, text);
      return;
    case KIND_HIST:
      on_history_done(request.arg1, 0, false);
      return;
    case KIND_INFO_OWN:
    case KIND_AVATAR:
    case KIND_PING:
    case KIND_STATUS:
    case KIND_CHAT_SUB:
    case KIND_ELSEWHERE:
      return;
    case KIND_CADD: {
      on_add_result(request.arg1, "", text);
      char message[1024];
      snprintf(message, sizeof message, tr("Could not add: %s", "Не удалось добавить: %s"), from_utf8(text));
      toast(zorvi_title(), message, ToastIconInfo);
      return;
    }
    case KIND_CHAT_MUTE:
    case KIND_CHAT_UNMUTE:
    case KIND_CHAT_BAN:
    case KIND_CHAT_UNBAN: {
      char message[1024];
      snprintf(message, sizeof message, tr("Failed: %s", "Не удалось: %s"), from_utf8(text));
      add_system_line(GeneralChatUin, message);
      return;
    }
    case KIND_INFO_CONTACT:
      generic_error(code, "");
      return;
    case KIND_CMOVE:
      // The contact was moved locally at once: the server's list puts it back.
      generic_error(code, text);
      begin_roster_reload(RosterReload);
      return;
    case KIND_ROSTER_RELOAD:
      // The list stays as it was; the refusal is shown like any other.
      cancel_roster_reload();
      generic_error(code, text);
      return;
    default:
      // Search, services and the other answers of modules this client
      // does not have yet are left alone rather than shown half-handled.
      if (request.kind == KIND_SEARCH || request.kind == KIND_RANDOM) return;
      if (request.kind >= KIND_SERVICE_FIRST && request.kind <= KIND_SERVICE_LAST) return;
      generic_error(code, text);
      return;
  }
}

// OK, ERR and PONG: the second field is the tag of the request answered.
void answer(const Fields& line) {
  PendingRequest* entry = find_pending(text_at(line, 1));
  if (is_command(line, "PONG")) {
    on_pong();
    free_pending(entry);
    return;
  }
  bool ok = is_command(line, "OK");
  if (!entry) {
    if (!ok && line.n >= 4 && number_at(line, 2) == 429)
      toast(zorvi_title(), tr("Too often. Wait a little.", "Слишком часто. Подождите немного."), ToastIconInfo);
    return;
  }
  PendingRequest request = *entry;
  free_pending(entry);
  if (request.kind == KIND_PING) on_pong();
  if (ok)
    ok_answer(request, line);
  else
    err_answer(request, line);
}

// Data lines of an answer: the entry stays for the lines still to come.
void data_line(const Fields& line) {
  const PendingRequest* entry = find_pending(line.f[1]);
  if (!entry) return;
  const PendingRequest request = *entry;
  if (is_command(line, "GROUP")) {
    // Groups and contacts are taken only from an answer to ROSTER: a line
    // tagged with another request's tag must not rewrite the list.
    if (line.n >= 5 && is_roster_kind(request.kind)) apply_group_line(line.f, line.n);
  } else if (is_command(line, "CONTACT")) {
    if (line.n >= 8 && is_roster_kind(request.kind)) apply_roster_contact_line(line.f, line.n, request.kind);
  } else if (is_command(line, "HM")) {
    // Server history belongs to the HIST request that asked for it; the
    // general chat's history goes to a module this client does not have.
    if (line.n >= 8 && request.kind == KIND_HIST && request.arg1 != GeneralChatUin)
      on_history_message(request.arg1, number_at(line, 2), number_at(line, 3), number_at(line, 4), time_at(line, 5),
                         text_at(line, 6), text_at(line, 7));
  }
}

void own_status_from_server(const Fields& line) {
  int code = status_code(text_at(line, 1));
  // The own status is one of 0-6 while signed in; 7 would mean signed out.
  if (code >= StatusOnline && code < StatusOffline) session.own_status = code;
  text_copy_utf8(session.status_text, text_at(line, 2), SessionStatusTextSize);
  // The status was chosen elsewhere: auto-away must not bring back the one
  // from before when the user returns.
  cancel_auto_away();
  update_title();  // also the tray icon and tooltip
}

void event(const Fields& line) {
  const int n = line.n;
  if (is_command(line, "MSG")) {
    int32_t sender = number_at(line, 2);
    // General chat messages go to a module this client does not have yet.
    if (n >= 8 && sender == GeneralChatUin && text_find_byte(text_at(line, 4), 'c')) return;
    if (n < 6) return;
    int32_t id = number_at(line, 1);
    on_message(id, sender, time_at(line, 3), text_at(line, 4), text_at(line, 5));
    // Repeats and ignored senders are acknowledged too, or the server
    // would send them again.
    if (id >= 1) send_ack(id);
  } else if (is_command(line, "SENT")) {
    if (n >= 5) on_sent_elsewhere(number_at(line, 1), number_at(line, 2), time_at(line, 3), text_at(line, 4));
  } else if (is_command(line, "DELIVERED")) {
    if (n >= 2) on_delivered(number_at(line, 1));
  } else if (is_command(line, "READ")) {
    if (n >= 3) on_read(number_at(line, 1), number_at(line, 2));
  } else if (is_command(line, "TYPING")) {
    if (n >= 3) on_typing(number_at(line, 1), text_at(line, 2)[0] == '1');
  } else if (is_command(line, "BUZZ")) {
    if (n >= 2) on_buzz(number_at(line, 1), n >= 3 ? time_at(line, 2) : now_server());
  } else if (is_command(line, "STATUS")) {
    if (n >= 3) apply_status_line(number_at(line, 1), text_at(line, 2), n >= 4 ? line.f[3] : nullptr);
  } else if (is_command(line, "MYSTATUS")) {
    if (n >= 2) own_status_from_server(line);
  } else if (is_command(line, "CONTACT")) {
    if (n >= 7) apply_contact_line(line.f, n, 1);
  } else if (is_command(line, "CONTACTDEL")) {
    if (n >= 2) remove_contact_line(number_at(line, 1));
  } else if (is_command(line, "NOTICE")) {
    if (n >= 2) toast(tr("Server message", "Сообщение сервера"), from_utf8(text_at(line, 1)), ToastIconInfo);
  } else if (is_command(line, "BYE")) {
    on_bye(line.f, n);
  }
  // Anything else is a command this client does not handle.
}

}  // namespace

void format_error_text(int code, const char* text_utf8, char* dst, int size) {
  if (size <= 0) return;
  const char* text = from_utf8(text_utf8 ? text_utf8 : "");
  switch (code) {
    case 429: {
      int seconds = first_number_in(text);
      snprintf(dst, static_cast<size_t>(size), tr("Too often. Wait %d s.", "Слишком часто. Подождите %d с."),
               seconds ? seconds : 30);
      return;
    }
    case 403:
      snprintf(dst, static_cast<size_t>(size), tr("Forbidden: %s", "Запрещено: %s"), text);
      return;
    case 404:
      text_copy(dst, tr("No such number.", "Такого номера нет."), size);
      return;
    case 409:
      snprintf(dst, static_cast<size_t>(size), tr("Already there: %s", "Уже есть: %s"), text);
      return;
    default:
      snprintf(dst, static_cast<size_t>(size), "%d %s", code, text);
      return;
  }
}

void dispatch_fields(char** fields, int count) {
  if (count <= 0 || !fields[0][0]) return;
  // The registration wizard owns every line of its own connection.
  if (session.registration_mode) return;
  Fields line{fields, count};
  if (is_command(line, "HELLO")) {
    on_hello(fields, count);
  } else if (is_command(line, "MOTD")) {
    if (count >= 2) on_motd(fields[1]);
  } else if (is_command(line, "OK") || is_command(line, "ERR") || is_command(line, "PONG")) {
    answer(line);
  } else if (count >= 2 && is_tag_field(fields[1])) {
    data_line(line);
  } else {
    event(line);
  }
}

void dispatch_line(const char* line, int length) {
  if (!line || length <= 0) return;
  // split_line works in place; the caller's copy stays as it was.
  char small[2048];
  char* copy = length < static_cast<int>(sizeof small) ? small : static_cast<char*>(mem_alloc(length + 1));
  mem_copy(copy, line, length);
  copy[length] = 0;
  char* fields[LINE_MAX_FIELDS];
  int count = split_line(copy, fields, LINE_MAX_FIELDS);
  dispatch_fields(fields, count);
  if (copy != small) mem_free(copy);
}
