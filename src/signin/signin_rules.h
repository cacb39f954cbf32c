// The sign-in window's decisions, kept apart from the window so that they
// run natively: the status list and its mapping to status codes, the checks
// before connecting, whether the typed account differs from the one signed
// in during this run, the password-recovery address and what the close box
// does. Core code: no window headers.
#pragma once

#include <cstdint>

const int SignInLoginSize = 128;     // bytes read from the login field
const int SignInPasswordSize = 128;  // bytes read from the password field
const int SignInMessageSize = 301;   // 300 bytes shown and the terminator
const int SignInStatusCount = 6;

// Entry of the status list -> status code; an entry outside the list is online.
int32_t sign_in_list_status(int entry);
// The wanted status -> the entry shown when the window opens (N/A shows Away).
int sign_in_list_entry(int32_t status);
// The localised label of a list entry.
const char* sign_in_list_label(int entry);

enum SignInCheck { SignInReady = 0, SignInNoLogin = 1, SignInNoPassword = 2 };
// Trims leading and trailing spaces off login in place, then checks both fields.
SignInCheck check_sign_in(char* login, const char* password);
// The message for a failed check; null for SignInReady.
const char* sign_in_check_text(SignInCheck check);

// Whether connecting with `login` changes the account: only after a sign-in
// of this run (own_uin not 0), against the login that sign-in used or the
// number it gave, so that typing the number of an account first signed in
// by e-mail changes nothing.
bool sign_in_account_changed(const char* login, const char* signed_in_login, int32_t own_uin);

// "http://<site>/forgot", with "?u=<digits>" when the login is 1-10 digits.
void recovery_address(const char* site_host, const char* login, char* dst, int size);

enum SignInCloseAction {
  SignInCloseHide = 0,          // an account of this run stays signed in
  SignInCloseQuit = 1,          // nothing runs: the program ends
  SignInCloseSignOutQuit = 2,   // the first attempt of the run is dropped, then the program ends
};
SignInCloseAction sign_in_close_action(bool session_running, bool signed_in_this_run);
