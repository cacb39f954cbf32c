// The session: the signed-in conversation with the server on top of the
// transport. Owns the account data the handshake delivers (own UIN, nick,
// flags, status, status message, avatar hash, message of the day), the
// session state, the sign-in handshake (HELLO, LANG, LOGIN, ROSTER, READY),
// the keep-alive PING, the reconnect schedule and the two ways a session
// ends (the user signs out; the server or a refusal stops it for good).
// UI thread only. Time comes from foundation/clock.h alone, so a test drives
// every time-out and the whole schedule without waiting.
#pragma once

#include <cstdint>

enum SessionState : int32_t {
  Offline = 0,     // no session and no attempt running
  Connecting = 1,  // a transport is being opened
  Handshake = 2,   // the transport is open; sign-in lines are being exchanged
  Online = 3,      // the server accepted READY
  RetryWait = 4,   // the last attempt failed; a new one starts at retry_at
};

const int SessionLoginSize = 128;
const int SessionNickSize = 100;
const int SessionFlagsSize = 16;
const int SessionStatusTextSize = 400;
const int SessionAvatarHashSize = 16;
const int SessionMotdSize = 512;

// Each of the two phases (opening the transport, the handshake) gets this long.
const uint32_t SessionStepTimeoutMs = 45000;
// A PING goes out after this long without a line sent...
const uint32_t SessionPingIdleMs = 60000;
// ...and the connection is given up this long after an unanswered PING.
const uint32_t SessionPingTimeoutMs = 45000;

struct Session {
  SessionState state;
  uint32_t state_since;    // tick of the last state change
  bool user_stopped;       // signed out or stopped by the server: no automatic retry
  bool registration_mode;  // the transport serves the registration wizard
  int32_t attempts;        // failed attempts since the last accepted LOGIN
  uint32_t retry_at;       // tick when RetryWait ends
  int32_t ping_tag;        // the PING waiting for its answer; 0 when none
  uint32_t ping_sent_at;
  uint32_t signed_in_at;   // tick when READY was accepted
  char login[SessionLoginSize];      // UIN digits or e-mail, local text
  char password[SessionLoginSize];   // local text, in the clear in memory only
  int32_t own_uin;                   // 0 until the first accepted LOGIN of the run
  char own_nick[SessionNickSize];    // UTF-8
  char account_flags[SessionFlagsSize];
  int32_t own_status;                // 0-6 signed in, 7 offline
  int32_t wanted_status;             // status to sign in with
  char status_text[SessionStatusTextSize];       // UTF-8
  char own_avatar_hash[SessionAvatarHashSize];   // empty: none
  char motd[SessionMotdSize];                    // UTF-8
  // The server clock minus the local clock lives in foundation/clock.h
  // (server_time_offset), which now_server() reads.
};
extern Session session;

// Starts signing in with the login and password of the settings record
// (Main: Login, Password), which become the session's: clears user_stopped
// and registration_mode, empties the pending-request table, Connecting, and
// opens a transport. Does not reset `attempts`; only an accepted LOGIN does.
void start_session();
// Stores the state and the tick, then refreshes the title, tray and tooltip.
void set_session_state(SessionState state);
bool is_online();

// Called by the transport.
void transport_ready();
void connection_failed(int reason);  // reasons of net/transport.h

// Called every 1000 ms: the retry, the two 45 s time-outs and the PING.
void session_tick();

// The user signs out: QUIT is sent and flushed, Offline, no retry.
void sign_out();
// The session ends for good; the text goes to the sign-in window.
void stop_with_message(const char* text);

// Called by the dispatcher with the split line (fields[0] is the command
// word, count includes it). HELLO and the answers to LOGIN, ROSTER and
// READY act only in Handshake: a greeting in the middle of a session, or a
// late answer to a request of an earlier connection, changes nothing.
void on_hello(const char* const* fields, int count);
void on_motd(const char* text_utf8);
// OK for LOGIN; status_sent is the request's arg1 (the status code sent).
void on_login_reply(const char* const* fields, int count, int32_t status_sent);
// ERR for LOGIN: refusals with a known code stop the session, others retry.
void on_login_error(const char* const* fields, int count);
void on_roster_reply();
void on_ready_reply();
// ERR for the first ROSTER or for READY: the handshake failed; retry.
void on_handshake_error();
void on_pong();
void on_bye(const char* const* fields, int count);

// The status to sign in with and the status message come from the settings
// record (Main: Status, StatusText) at start-up and go back into it on every
// save (the own status while signed in, else the wanted one).
void load_session_account();

// The sign-in identification sent with LOGIN: "Zorvi/<version>/<build>/
// <system name>/<en|ru>". The system name is set once at start-up.
void set_session_system_name(const char* name);
void client_identification(char* dst, int size);

// The texts of the server-ordered ends and the outdated-client stop, in the
// current language; null for a BYE reason that ends nothing.
const char* bye_text(const char* reason);
// The host name of the product site named in the outdated-version text.
const char* product_site_host();

// One observer of state changes (the command-line client prints them).
typedef void (*SessionStateObserver)(SessionState state);
void set_session_state_observer(SessionStateObserver observer);
const char* session_state_name(SessionState state);  // "Offline", "Connecting"...

// Back to a fresh process's session (tests).
void reset_session();
