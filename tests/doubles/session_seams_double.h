// Recording doubles of the window operations the session calls: the
// sign-in window and the main window's title. Tests reset them, then read
// what the core asked the windows to do.
#pragma once

struct SignInWindowDouble {
  bool exists;           // what sign_in_window_exists answers
  int shown;             // show_sign_in calls
  int closed;            // close_sign_in calls
  char message[512];     // the last message shown, local text
};
extern SignInWindowDouble signin_window_double;

struct TitleDouble {
  int updates;  // update_title calls
};
extern TitleDouble title_double;

void reset_session_seam_doubles();
