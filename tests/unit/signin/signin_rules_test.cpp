/*
 * Checks the sign-in decisions one by one: mapping statuses to list entries, trimming and checking
 * the typed fields, spotting a change of account, building the recovery address and choosing what
 * the close box does. Most of the tests run a table of inputs and print the input when a check
 * fails, so one run shows which rows broke. The rules are called as plain functions and no window
 * is needed. The shared state is the global language switch, which the fixture sets back before
 * each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/texts.h"
#include "signin/signin_rules.h"

namespace {

class SignInRules : public ::testing::Test {
 protected:
  // One test below turns the global switch off and does not restore it, so each test starts by
  // setting it again.
  void SetUp() override { english = true; }
};

TEST_F(SignInRules, StatusListMapsBothWays) {
  // Status 3 is left out, so entries and statuses part ways after 2: entry 3 stands for status 4,
  // and entry 5 for status 6.
  const int32_t statuses[SignInStatusCount] = {0, 1, 2, 4, 5, 6};
  for (int entry = 0; entry < SignInStatusCount; entry++) {
    EXPECT_EQ(sign_in_list_status(entry), statuses[entry]) << entry;
    EXPECT_EQ(sign_in_list_entry(statuses[entry]), entry) << entry;
  }
  // An entry on either side of the list gives status 0 rather than reading outside the table.
  EXPECT_EQ(sign_in_list_status(-1), 0);
  EXPECT_EQ(sign_in_list_status(6), 0);
}

TEST_F(SignInRules, WantedStatusOutsideTheListOpensTheNearestEntry) {
  // N/A is not offered: it opens as Away, and confirming stores away.
  EXPECT_EQ(sign_in_list_entry(3), 2);
  EXPECT_EQ(sign_in_list_status(sign_in_list_entry(3)), 2);
  // Apart from 3, a status that is not in the list opens entry 0; 7 is the first value past the
  // last listed one.
  for (int32_t status : {7, -1, 8, 1000}) EXPECT_EQ(sign_in_list_entry(status), 0) << status;
}

TEST_F(SignInRules, ListLabelsFollowTheLanguage) {
  EXPECT_STREQ(sign_in_list_label(0), "Online");
  EXPECT_STREQ(sign_in_list_label(3), "Occupied");
  EXPECT_STREQ(sign_in_list_label(5), "Invisible");
  english = false;
  EXPECT_STRNE(sign_in_list_label(0), "Online");
}

TEST_F(SignInRules, ChecksTrimTheLoginAndNameTheEmptyField) {
  struct Case {
    const char* login;
    const char* password;
    SignInCheck check;
    const char* stored;
  } cases[] = {
      {"  123456  ", "pw", SignInReady, "123456"},
      {"me@mail.test", "pw", SignInReady, "me@mail.test"},
      {"a b", "pw", SignInReady, "a b"},
      {"     ", "pw", SignInNoLogin, ""},
      {"", "", SignInNoLogin, ""},
      {" 42", "", SignInNoPassword, "42"},
  };
  for (const Case& c : cases) {
    char login[SignInLoginSize];
    // The check trims the login in place, so it needs a writable copy. The row " 42" shows that
    // the trimmed text is stored even when the password is then found missing.
    snprintf(login, sizeof login, "%s", c.login);
    EXPECT_EQ(check_sign_in(login, c.password), c.check) << c.login;
    EXPECT_STREQ(login, c.stored) << c.login;
  }
  EXPECT_STREQ(sign_in_check_text(SignInNoLogin), "Enter your Zorvi number (UIN).");
  EXPECT_STREQ(sign_in_check_text(SignInNoPassword), "Enter the password.");
  EXPECT_EQ(sign_in_check_text(SignInReady), nullptr);
}

TEST_F(SignInRules, AccountChangesOnlyAgainstTheAccountOfThisRun) {
  struct Case {
    const char* typed;
    const char* signed_in_login;
    int32_t own_uin;
    bool changed;
  } cases[] = {
      {"1000", "1000", 1000, false},
      {"1001", "1000", 1000, true},
      // Signed in by e-mail: its number or the e-mail in another case is the same account.
      {"1000", "demo@mail.test", 1000, false},
      {"Demo@Mail.Test", "demo@mail.test", 1000, false},
      {"other@mail.test", "demo@mail.test", 1000, true},
      // Nobody signed in during this run: nothing to clear, whatever is stored.
      {"1001", "1000", 0, false},
      {"1001", "", 0, false},
  };
  // An own number of 0 means nobody has signed in during this run, and that outranks any
  // difference between the two logins.
  for (const Case& c : cases)
    EXPECT_EQ(sign_in_account_changed(c.typed, c.signed_in_login, c.own_uin), c.changed)
        << c.typed << " vs " << c.signed_in_login << "/" << c.own_uin;
}

TEST_F(SignInRules, RecoveryAddressCarriesOnlyANumber) {
  struct Case {
    const char* login;
    const char* address;
  } cases[] = {
      {"123456", "http://zorvi.test/forgot?u=123456"},
      {"1", "http://zorvi.test/forgot?u=1"},
      {"1234567890", "http://zorvi.test/forgot?u=1234567890"},
      {"12345678901", "http://zorvi.test/forgot"},
      {"me@mail.test", "http://zorvi.test/forgot"},
      {"12 34", "http://zorvi.test/forgot"},
      {"", "http://zorvi.test/forgot"},
      {"12&x=1", "http://zorvi.test/forgot"},
  };
  // Ten digits are still passed on and eleven are not. Any character that is not a digit drops the
  // whole query, so "12&x=1" cannot add a parameter of its own.
  for (const Case& c : cases) {
    char address[200];
    recovery_address("zorvi.test", c.login, address, sizeof address);
    EXPECT_STREQ(address, c.address) << c.login;
  }
}

TEST_F(SignInRules, CloseBoxHidesOnlyAfterASignInOfThisRun) {
  // The second argument settles the matter when it is true; the first one counts only when it is
  // false.
  EXPECT_EQ(sign_in_close_action(true, true), SignInCloseHide);
  EXPECT_EQ(sign_in_close_action(false, true), SignInCloseHide);
  // The very first attempt of the run: it is dropped and the program ends.
  EXPECT_EQ(sign_in_close_action(true, false), SignInCloseSignOutQuit);
  EXPECT_EQ(sign_in_close_action(false, false), SignInCloseQuit);
}

}  // namespace
