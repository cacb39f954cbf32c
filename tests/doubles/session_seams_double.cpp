/*
 * Records sign-in window and title requests without opening anything. Showing and closing flip the
 * flag that sign_in_window_exists answers from, so callers see a consistent state.
 */
#include "doubles/session_seams_double.h"

#include "app/title_seam.h"
#include "foundation/text.h"
#include "signin/signin_window_seam.h"

SignInWindowDouble signin_window_double;
TitleDouble title_double;

void reset_session_seam_doubles() {
  signin_window_double = SignInWindowDouble{};
  title_double = TitleDouble{};
}

void show_sign_in(const char* message) {
  signin_window_double.exists = true;
  signin_window_double.shown++;
  // A null message is stored as empty text.
  text_copy(signin_window_double.message, message ? message : "", sizeof signin_window_double.message);
}

void close_sign_in() {
  signin_window_double.exists = false;
  signin_window_double.closed++;
}

bool sign_in_window_exists() { return signin_window_double.exists; }

void update_title() { title_double.updates++; }
