// zorvi-cli has no sign-in window: a message the session would show there
// becomes an event. After the session stopped for good it is the reason
// ("stopped"); otherwise a note about the attempt ("notice").
#include "cli/cli.h"
#include "protocol/session.h"
#include "signin/signin_window_seam.h"

extern bool cli_session_stopped;

void show_sign_in(const char* message) {
  if (session.user_stopped && session.state == Offline) {
    cli_event("stopped", {cli_local_text(message ? message : "")});
    cli_session_stopped = true;
  } else if (message && *message) {
    cli_event("notice", {cli_local_text(message)});
  }
}

void close_sign_in() {}

bool sign_in_window_exists() { return false; }
