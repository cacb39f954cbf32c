/*
 * Checks how a dialog id, a text pair and a month name follow the shared flag `english`. The tests
 * flip that flag, so they declare a guard before the first change to put the old value back.
 */
#include "foundation/texts.h"

#include <gtest/gtest.h>

namespace {

// The destructor restores the flag however the test body is left, so a later test does not inherit
// the language.
struct LanguageGuard {
  bool saved = english;
  ~LanguageGuard() { english = saved; }
};

TEST(DialogTemplateId, EnglishAddsAThousandOnlyToTheDialogRange) {
  LanguageGuard guard;
  // 301 and 399 move while 300 and 400 stay, and 1305 is not moved twice.
  struct Case { bool english; int asked; int opened; } cases[] = {
      {true, 305, 1305}, {true, 301, 1301}, {true, 399, 1399}, {true, 300, 300},
      {true, 400, 400},  {true, 1305, 1305}, {false, 305, 305}, {false, 1305, 1305},
  };
  for (const Case& c : cases) {
    english = c.english;
    EXPECT_EQ(dialog_template_id(c.asked), c.opened) << c.asked << (c.english ? " en" : " ru");
  }
}

TEST(Texts, PairPicksTheLanguageAndRussianIsWindows1251) {
  LanguageGuard guard;
  english = false;
  const char* text = tr("Online", "В сети");
  // "В" is 0xC2 in Windows-1251 (it would be two bytes in UTF-8).
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xC2);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x20);
  english = true;
  EXPECT_STREQ(tr("Online", "В сети"), "Online");
}

TEST(Texts, MonthAbbreviationsInBothLanguages) {
  LanguageGuard guard;
  english = true;
  EXPECT_STREQ(month_abbreviation(1), "Jan");
  EXPECT_STREQ(month_abbreviation(12), "Dec");
  EXPECT_STREQ(month_abbreviation(13), "");
  english = false;
  EXPECT_STREQ(month_abbreviation(5), "мая");
}

}  // namespace
