// The sign-in window (class ZrvLogin): login, password, the two options and
// the status to sign in with; the box where the session says why it stopped
// or that it is trying again; links to registration, the connection
// settings and password recovery. The seam the session calls is
// signin/signin_window_seam.h. UI thread only.
#pragma once

#include <windows.h>

// What other windows provide to this one; a null member leaves its link inert.
struct SignInActions {
  void (*show_registration)(HWND owner);  // the registration wizard
};
extern SignInActions sign_in_actions;

// The window, or null when there is none.
HWND sign_in_window();
