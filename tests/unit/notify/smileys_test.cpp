// The smiley table as the history view and the picker use it.
#include <gtest/gtest.h>

#include <string>

#include "notify/smileys.h"

namespace {

struct MatchCase {
  const char* text;
  int index;
  int length;
};

TEST(MatchSmiley, LongestCodeWinsAndAddressesAreNoSmiley) {
  const MatchCase cases[] = {
      {":-)", 0, 3},          // not ":)"-less ":-" and a stray ")"
      {":) and more", 0, 2},  {"=)", 0, 2},      {"xD", 10, 2},    {"XD", 10, 2},
      {":/", 11, 2},          {":-/", 11, 3},    {"://example", -1, 0},
      {"http://x", -1, 0},    {">:(", 9, 3},     {":(", 1, 2},     {"O:-)", 14, 4},
      {"O", -1, 0},           {"|-)", 16, 3},    {"@}->--", 18, 6}, {"@}->-", -1, 0},
      {"*LOVE* you", 15, 6},  {"*love*", -1, 0}, {":d", 3, 2},     {":D", 3, 2},
      {":*", 6, 2},           {":-*", 6, 3},     {":'(", 8, 3},    {"<3", 17, 2},
      {"B-)", 5, 3},          {"8)", 5, 2},      {"", -1, 0},      {"hello", -1, 0},
      {"]:->", 13, 4},        {"]:-", -1, 0},
  };
  for (const MatchCase& c : cases) {
    SmileyMatch m = match_smiley(c.text);
    EXPECT_EQ(m.index, c.index) << c.text;
    if (c.index >= 0) {
      EXPECT_EQ(m.length, c.length) << c.text;
    }
  }
}

TEST(MatchSmiley, OnlyAtTheStartOfTheText) {
  // The caller walks the text; a code later in it is not matched here.
  EXPECT_EQ(match_smiley("a:)").index, -1);
}

TEST(SmileyTable, EveryCodeMatchesItsOwnSmiley) {
  // Each code, read alone, must come back as its smiley: no code of a later
  // smiley may shadow one of an earlier one.
  const Smiley* table = smiley_table();
  for (int s = 0; s < SMILEY_COUNT; s++) {
    for (const char* code : table[s].codes) {
      if (!code) break;
      SmileyMatch m = match_smiley(code);
      EXPECT_EQ(m.index, s) << code;
      EXPECT_EQ(m.length, (int)std::string(code).size()) << code;
    }
  }
}

TEST(SmileyPicker, CellsOfTheGrid) {
  struct {
    int x, y, cell;
  } cases[] = {{4, 4, 0}, {31, 31, 0}, {32, 4, 1}, {4 + 4 * 28, 4, 4}, {4 + 5 * 28, 4, -1},
               {4, 4 + 28, 5}, {4 + 4 * 28 + 27, 4 + 3 * 28 + 27, 19}, {4, 4 + 4 * 28, -1}, {1, 1, -1}};
  for (auto& c : cases) EXPECT_EQ(smiley_picker_cell(c.x, c.y), c.cell) << c.x << "," << c.y;
}

TEST(SmileyPicker, InsertionSpacing) {
  char out[32];
  smiley_insertion('a', ":)", out, sizeof out);
  EXPECT_STREQ(out, " :) ");
  smiley_insertion(' ', ":)", out, sizeof out);
  EXPECT_STREQ(out, ":) ");
  smiley_insertion('\n', ":)", out, sizeof out);
  EXPECT_STREQ(out, ":) ");
  smiley_insertion(0, ":)", out, sizeof out);
  EXPECT_STREQ(out, ":) ");
}

}  // namespace
