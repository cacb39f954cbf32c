#include "protocol/session.h"

#include <cstdint>
#include <cstdio>

#include "app/settings.h"
#include "app/sound_seam.h"
#include "app/title_seam.h"
#include "chat/conversation.h"
#include "contacts/roster.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "net/transport.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "signin/signin_window_seam.h"

#ifndef ZORVI_BUILD
#define ZORVI_BUILD 171
#endif
#ifndef ZORVI_VERSION
#define ZORVI_VERSION "1.7.1"
#endif
#ifndef ZORVI_PRODUCT_SITE
#define ZORVI_PRODUCT_SITE "zorvi.pellin.net"
#endif

Session session;

namespace {

const int SystemNameSize = 33;        // 32 bytes and the terminator
const int32_t ServerTimeFloor = 1000000000;  // a server time at or below this is no time
const int StopTextSize = 512;
const int RetryDelaysSeconds[] = {5, 15, 30, 60};

struct SessionModule {
  char system_name[SystemNameSize] = "Windows";
  SessionStateObserver observer = nullptr;
};
SessionModule module;

const char* field_or_empty(const char* const* fields, int count, int index) {
  return index < count && fields[index] ? fields[index] : "";
}

int32_t field_at(const char* const* fields, int count, int index) {
  return field_number(field_or_empty(fields, count, index));
}

// The status a sign-in asks for: one of 0-6; offline or anything unknown
// signs in as online.
int32_t sign_in_status() {
  int32_t s = session.wanted_status;
  return s >= 0 && s <= 6 ? s : 0;
}

// The offset that makes now_server() read server_time now, in 64 bits so
// that no server value can overflow it.
int32_t clock_offset_to(int32_t server_time) {
  int64_t offset = static_cast<int64_t>(server_time) - static_cast<int64_t>(system_unix_now());
  if (offset > INT32_MAX) offset = INT32_MAX;
  if (offset < INT32_MIN) offset = INT32_MIN;
  return static_cast<int32_t>(offset);
}

void send_simple(const char* command, bool tagged, int32_t kind) {
  OutgoingLine line;
  begin_line(&line, command, tagged);
  send_request(&line, kind, 0, 0);
}

void fill_connection_settings() {
  ConnectionSettings& c = connection_settings;
  text_copy(c.server_host, settings.host, sizeof c.server_host);
  c.server_port = settings.port;
  c.mode = settings.mode;
  c.proxy_type = settings.proxy_type;
  text_copy(c.proxy_host, settings.proxy_host, sizeof c.proxy_host);
  c.proxy_port = settings.proxy_port;
  text_copy(c.proxy_user, settings.proxy_user, sizeof c.proxy_user);
  text_copy(c.proxy_password, settings.proxy_pass, sizeof c.proxy_password);
}

void open_transport() {
  fill_connection_settings();
  start_connection(false);
}

void outdated_text(char* dst, int size) {
  snprintf(dst, size,
           tr("This Zorvi version is outdated. Download the new one at %s",
              "Эта версия Zorvi устарела. Скачайте новую на %s"),
           product_site_host());
}

void save_account(Settings* s) {
  // Signed in, the own status is what the next start signs in with;
  // offline, the status the user last chose.
  int32_t status = session.own_status >= 0 && session.own_status <= 6 ? session.own_status
                                                                       : session.wanted_status;
  s->status = status >= 0 && status <= 6 ? status : 0;
  text_copy_utf8(s->status_text, session.status_text, sizeof s->status_text);
}

struct ByeReason {
  const char* word;
  const char* english;
  const char* russian;
};
const ByeReason ByeReasons[] = {
    {"kicked", "The administrator disconnected you.", "Администратор отключил вас от сети."},
    {"banned", "Your number is blocked.", "Ваш номер заблокирован."},
    {"multilogin", "Someone signed in with this number from another computer (more than 4 sign-ins).",
     "С этим номером вошли с другого компьютера (больше 4 входов)."},
    {"pwchanged", "The password was changed. Sign in again.", "Пароль был изменён. Войдите снова."},
    {"deleted", "This number has been deleted.", "Этот номер удалён."},
};

}  // namespace

// ---- State ---------------------------------------------------------------------

void set_session_state(SessionState state) {
  session.state = state;
  session.state_since = tick_now();
  update_title();
  if (module.observer) module.observer(state);
}

bool is_online() { return session.state == Online; }

void set_session_state_observer(SessionStateObserver observer) { module.observer = observer; }

const char* session_state_name(SessionState state) {
  switch (state) {
    case Offline: return "Offline";
    case Connecting: return "Connecting";
    case Handshake: return "Handshake";
    case Online: return "Online";
    case RetryWait: return "RetryWait";
  }
  return "Offline";
}

void reset_session() {
  session = Session{};
  session.state = Offline;
  session.own_status = 7;
  module = SessionModule{};
}

void set_session_system_name(const char* name) {
  text_copy(module.system_name, name && *name ? name : "Windows", sizeof module.system_name);
}

void client_identification(char* dst, int size) {
  snprintf(dst, size, "Zorvi/%s/%d/%s/%s", ZORVI_VERSION, ZORVI_BUILD, module.system_name,
           is_english() ? "en" : "ru");
}

const char* product_site_host() { return ZORVI_PRODUCT_SITE; }

const char* bye_text(const char* reason) {
  for (const ByeReason& r : ByeReasons) {
    if (text_equal(reason, r.word)) return tr(r.english, r.russian);
  }
  return nullptr;
}

void load_session_account() {
  session.wanted_status = settings.status;
  text_copy_utf8(session.status_text, settings.status_text, sizeof session.status_text);
  settings_add_save_hook(save_account);
}

// ---- Starting and the transport's reports ----------------------------------------

void start_session() {
  text_copy(session.login, settings.login, sizeof session.login);
  text_copy(session.password, settings.password, sizeof session.password);
  session.user_stopped = false;
  session.registration_mode = false;
  session.ping_tag = 0;
  clear_pending();
  set_session_state(Connecting);
  open_transport();
}

void transport_ready() {
  if (session.registration_mode) return;
  session.ping_tag = 0;
  set_session_state(Handshake);
}

void connection_failed(int reason) {
  if (session.registration_mode) {
    // The registration wizard (its own connection) takes the loss and shows
    // it; the session schedules nothing for it. Its handler is called here
    // once the wizard exists: registration_on_connection_lost().
    session.registration_mode = false;
    return;
  }
  bool was_online = session.state == Online;
  session.ping_tag = 0;
  // A roster answer cut off during the handshake has already given
  // contacts their statuses; nobody is online once the connection is gone.
  if (was_online || session.state == Handshake) roster_set_all_offline();
  if (was_online) conversations_connection_lost();
  if (session.user_stopped || session.state == Offline) {
    set_session_state(Offline);
    return;
  }
  if (!was_online && session.own_uin == 0 && session.attempts == 0 && sign_in_window_exists()) {
    show_sign_in(reason == REASON_CONNECT_FAILED
                     ? tr("No connection to the server. Trying again...",
                          "Нет соединения с сервером. Пробуем ещё раз...")
                     : tr("Connection lost. Trying again...", "Соединение потеряно. Пробуем ещё раз..."));
  }
  int slots = static_cast<int>(sizeof RetryDelaysSeconds / sizeof RetryDelaysSeconds[0]);
  int index = session.attempts < 0 ? 0 : session.attempts >= slots ? slots - 1 : session.attempts;
  if (session.attempts < 1000000) session.attempts++;
  session.retry_at = tick_now() + static_cast<uint32_t>(RetryDelaysSeconds[index]) * 1000u;
  set_session_state(RetryWait);
}

// ---- The timer --------------------------------------------------------------------

void session_tick() {
  uint32_t now = tick_now();
  switch (session.state) {
    case RetryWait:
      if (static_cast<int32_t>(now - session.retry_at) >= 0) {
        set_session_state(Connecting);
        open_transport();
      }
      break;
    case Connecting:
    case Handshake:
      if (now - session.state_since > SessionStepTimeoutMs) {
        stop_transport(false);
        connection_failed(REASON_CONNECT_FAILED);
      }
      break;
    case Online:
      if (session.ping_tag != 0) {
        if (now - session.ping_sent_at > SessionPingTimeoutMs) {
          session.ping_tag = 0;
          stop_transport(false);
          connection_failed(REASON_CONNECTION_LOST);
        }
      } else if (now - protocol.last_send_at > SessionPingIdleMs) {
        OutgoingLine line;
        begin_line(&line, "PING", true);
        if (send_request(&line, KIND_PING, 0, 0) != 0) {
          session.ping_tag = line.tag;
          session.ping_sent_at = now;
        } else {
          // Online without a transport to send on: nothing would ever
          // notice, so treat it as the loss it is.
          stop_transport(false);
          connection_failed(REASON_CONNECTION_LOST);
        }
      }
      break;
    case Offline:
      break;
  }
}

// ---- Ending ------------------------------------------------------------------------

void sign_out() {
  session.user_stopped = true;
  if (transport_is_open()) {
    // The banner impressions report (BSHOWN) goes out here while online,
    // once banners exist: report_banner_impressions().
    send_simple("QUIT", false, KIND_ELSEWHERE);
    stop_transport(true);
  } else {
    // A connect attempt may still be running: its result must come back stale.
    stop_transport(false);
  }
  session.ping_tag = 0;
  session.own_status = 7;
  set_session_state(Offline);
  // The services state (linked accounts, lists and counters) is cleared
  // here once the services module exists.
  roster_set_all_offline();
  conversations_connection_lost();
}

void stop_with_message(const char* text) {
  // The text may live in a rotating conversion buffer or in the line being
  // dispatched; keep it before anything else runs.
  char message[StopTextSize];
  text_copy(message, text, sizeof message);
  session.user_stopped = true;
  session.ping_tag = 0;
  stop_transport(false);
  session.own_status = 7;
  set_session_state(Offline);
  roster_set_all_offline();
  conversations_connection_lost();
  show_sign_in(message);
  play_sound(SoundError);
}

// ---- Handshake ------------------------------------------------------------------------

void on_hello(const char* const* fields, int count) {
  // A greeting outside the handshake would make the client send its
  // password again in the middle of a session; there is nothing to answer.
  if (session.state != Handshake) return;
  if (count >= 4) {
    int32_t server_time = field_at(fields, count, 3);
    if (server_time > ServerTimeFloor) server_time_offset = clock_offset_to(server_time);
  }
  if (count >= 5 && field_at(fields, count, 4) > ZORVI_BUILD) {
    char text[StopTextSize];
    outdated_text(text, sizeof text);
    stop_with_message(text);
    return;
  }
  if (count >= 6) text_copy_utf8(session.motd, field_or_empty(fields, count, 5), sizeof session.motd);

  OutgoingLine line;
  begin_line(&line, "LANG", false);
  add_field(&line, is_english() ? "en" : "ru");
  send_request(&line, KIND_ELSEWHERE, 0, 0);

  int32_t status = sign_in_status();
  char identification[128];
  client_identification(identification, sizeof identification);
  begin_line(&line, "LOGIN", true);
  add_text_field(&line, session.login);
  add_text_field(&line, session.password);
  add_field(&line, wire_status_word(status));
  add_field(&line, identification);
  add_field(&line, "");
  send_request(&line, KIND_LOGIN, status, 0);
  mem_fill(line.text, 0, sizeof line.text);  // the password was in it
}

void on_motd(const char* text_utf8) { text_copy_utf8(session.motd, text_utf8 ? text_utf8 : "", sizeof session.motd); }

void on_login_reply(const char* const* fields, int count, int32_t status_sent) {
  if (session.state != Handshake) return;
  session.own_uin = count >= 3 ? field_at(fields, count, 2) : 0;
  if (count >= 4) text_copy_utf8(session.own_nick, field_or_empty(fields, count, 3), sizeof session.own_nick);
  if (count >= 6) {
    int32_t server_time = field_at(fields, count, 5);
    // Adding the server's time minus server_now to the offset leaves the
    // server's time minus the local clock.
    if (server_time > ServerTimeFloor) server_time_offset = clock_offset_to(server_time);
  }
  text_copy(session.account_flags, count >= 7 ? field_or_empty(fields, count, 6) : "",
            sizeof session.account_flags);
  session.own_status = status_sent >= 0 && status_sent <= 6 ? status_sent : 0;
  session.attempts = 0;
  close_sign_in();
  save_settings();
  begin_roster_reload(RosterFirstLoad);  // sends ROSTER, kind 2
}

void on_login_error(const char* const* fields, int count) {
  if (session.state != Handshake) return;
  int32_t code = field_at(fields, count, 2);
  // Server text is UTF-8; the window shows local text.
  const char* server_text = from_utf8(field_or_empty(fields, count, 3));
  char text[StopTextSize];
  switch (code) {
    case 401:
      stop_with_message(tr("Wrong number or password. Forgot your password? Click the link above.",
                           "Неверный номер или пароль. Забыли пароль? Нажмите на ссылку выше."));
      return;
    case 423:
      snprintf(text, sizeof text, tr("Too many sign-in attempts. %s", "Слишком много попыток входа. %s"),
               server_text);
      stop_with_message(text);
      return;
    case 451:
      snprintf(text, sizeof text, tr("Access denied: %s", "Доступ запрещён: %s"), server_text);
      stop_with_message(text);
      return;
    case 505:
      outdated_text(text, sizeof text);
      stop_with_message(text);
      return;
    default:
      stop_transport(false);
      connection_failed(REASON_CONNECT_FAILED);
      return;
  }
}

void on_roster_reply() {
  if (session.state != Handshake) return;
  finish_roster_reload();
  send_simple("READY", true, KIND_READY);
}

void on_ready_reply() {
  if (session.state != Handshake) return;
  session.signed_in_at = tick_now();
  session.ping_tag = 0;
  set_session_state(Online);
  if (session.status_text[0]) send_status_code(session.own_status, session.status_text);
  request_info(session.own_uin, KIND_INFO_OWN);
  rebuild_rows();
  // The main window runs the sign-in follow-ups (pending links, PendingAdd,
  // the welcome toast) on its internal command 1.
  platform_post(MSG_COMMAND, 1, 0);
  // Starting the services (LINKS, the links list, INTENT, banners) and the
  // general chat subscription (CCHAT SUB) follow here once those modules
  // exist: they add their calls at this point.
}

void on_handshake_error() {
  if (session.state != Handshake) return;
  cancel_roster_reload();
  stop_transport(false);
  connection_failed(REASON_CONNECTION_LOST);
}

void on_pong() { session.ping_tag = 0; }

void on_bye(const char* const* fields, int count) {
  const char* text = bye_text(field_or_empty(fields, count, 1));
  if (text) stop_with_message(text);
}
