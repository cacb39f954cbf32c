/*
 * Makes the sign-in window's decisions from plain values: the window reads its controls, passes
 * the values in and acts on the answer. check_sign_in has to come before sign_in_account_changed,
 * because it trims the login that the other one compares.
 */
#include "signin/signin_rules.h"

#include <cstdio>

#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/texts.h"

namespace {
const int32_t list_statuses[SignInStatusCount] = {0, 1, 2, 4, 5, 6};
}

int32_t sign_in_list_status(int entry) {
  return entry >= 0 && entry < SignInStatusCount ? list_statuses[entry] : 0;
}

int sign_in_list_entry(int32_t status) {
  switch (status) {
    case 1: return 1;
    case 2: return 2;
    // Status 3 has no entry of its own. It shows as entry 2, which reads back as status 2.
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 0;
  }
}

const char* sign_in_list_label(int entry) { return status_display_name(sign_in_list_status(entry)); }

SignInCheck check_sign_in(char* login, const char* password) {
  int start = 0;
  while (login[start] == ' ') start++;
  int end = text_length(login);
  while (end > start && login[end - 1] == ' ') end--;
  // The two ranges can overlap, hence a move: "  ab " has start 2 and end 4, so two bytes go to
  // the front. With spaces only, end equals start and the login becomes empty.
  mem_move(login, login + start, end - start);
  login[end - start] = 0;
  if (!login[0]) return SignInNoLogin;
  if (!password || !password[0]) return SignInNoPassword;
  return SignInReady;
}

const char* sign_in_check_text(SignInCheck check) {
  switch (check) {
    case SignInNoLogin: return tr("Enter your Zorvi number (UIN).", "Введите ваш номер Zorvi (UIN).");
    case SignInNoPassword: return tr("Enter the password.", "Введите пароль.");
    default: return nullptr;
  }
}

bool sign_in_account_changed(const char* login, const char* signed_in_login, int32_t own_uin) {
  if (own_uin == 0) return false;
  if (text_equal_nocase(login, signed_in_login)) return false;
  char number[12];
  int_to_text(own_uin, number, sizeof number);
  return !text_equal(login, number);
}

void recovery_address(const char* site_host, const char* login, char* dst, int size) {
  int n = text_length(login);
  // Only plain digits are put into the address, so nothing in it needs escaping.
  if (n >= 1 && n <= 10 && is_all_digits(login)) {
    snprintf(dst, size, "http://%s/forgot?u=%s", site_host, login);
  } else {
    snprintf(dst, size, "http://%s/forgot", site_host);
  }
}

SignInCloseAction sign_in_close_action(bool session_running, bool signed_in_this_run) {
  if (signed_in_this_run) return SignInCloseHide;
  return session_running ? SignInCloseSignOutQuit : SignInCloseQuit;
}
