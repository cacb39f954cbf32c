// The records behind owner-drawn popup menu items: texts, flags, the fixed
// table of 160 and the measured item sizes.
#include "ui/menu_records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct MenuRecords : ::testing::Test {
  // The table is one global that outlives each test. The tracking mark must be cleared first,
  // because beginning a menu while it is set keeps the records already taken instead of starting
  // from the first.
  void SetUp() override {
    menu_records.tracking = false;
    menu_records_begin_menu();
  }
};

TEST_F(MenuRecords, TextSplitsAtTheFirstTabIntoLabelAndShortcut) {
  struct Case {
    const char* text;
    const char* label;
    const char* shortcut;
  } cases[] = {
      {"Open the general chat\tEnter", "Open the general chat", "Enter"},
      {"Plain", "Plain", ""},
      {"Two\ttabs\there", "Two", "tabs\there"},
      {"\tOnly a shortcut", "", "Only a shortcut"},
      {"", "", ""},
  };
  // Only the first tab splits, so a second one stays in the shortcut. A text that starts with a
  // tab gives an empty label, and one without a tab an empty shortcut.
  for (const Case& c : cases) {
    unsigned flags = 0;
    MenuItemRecord* r = menu_record_take(c.text, 7, &flags);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->label, c.label) << c.text;
    EXPECT_STREQ(r->shortcut, c.shortcut) << c.text;
    EXPECT_EQ(r->icon, 7);
    EXPECT_FALSE(r->separator || r->submenu || r->default_item);
  }
}

TEST_F(MenuRecords, LongTextsAreCutToTheFieldsAndStayTerminated) {
  std::string label(300, 'a'), shortcut(60, 'b');
  unsigned flags = 0;
  MenuItemRecord* r = menu_record_take((label + "\t" + shortcut).c_str(), -1, &flags);
  ASSERT_NE(r, nullptr);
  // Exactly one byte less than the field means the text was cut as late as possible and still has
  // its closing zero.
  EXPECT_EQ(strlen(r->label), sizeof r->label - 1);
  EXPECT_EQ(strlen(r->shortcut), sizeof r->shortcut - 1);
  // A tab beyond the label's room still splits at the tab, not at the cut.
  MenuItemRecord* short_one = menu_record_take("ab\tcd", -1, &flags);
  EXPECT_STREQ(short_one->label, "ab");
}

TEST_F(MenuRecords, TheDefaultFlagIsKeptInTheRecordAndTakenOutOfTheFlags) {
  // The two other bits must come back untouched: 0x1 | 0x8 is 0x9. The flags go in by pointer
  // because the call takes the default bit out of the caller's value.
  unsigned flags = MENU_FLAG_DEFAULT | 0x1 | 0x8;
  MenuItemRecord* r = menu_record_take("Open", -1, &flags);
  EXPECT_TRUE(r->default_item);
  EXPECT_EQ(flags, 0x9u);
  unsigned plain = 0x8;
  EXPECT_FALSE(menu_record_take("Other", -1, &plain)->default_item);
  EXPECT_EQ(plain, 0x8u);
}

TEST_F(MenuRecords, The161stItemOfOneMenuFindsNoRecord) {
  // Takes every record the table has, so that the next request is the first to fail.
  for (int i = 0; i < MENU_RECORD_LIMIT; i++) {
    unsigned flags = 0;
    ASSERT_NE(menu_record_take("item", i % 50, &flags), nullptr) << i;
  }
  unsigned flags = MENU_FLAG_DEFAULT;
  EXPECT_EQ(menu_record_take("one too many", 0, &flags), nullptr);
  EXPECT_EQ(flags, MENU_FLAG_DEFAULT);  // left for the plain item to use
  // Separators come from the same table, so a full table refuses them too.
  EXPECT_EQ(menu_record_take_separator(), nullptr);
  // The next menu starts from the beginning again.
  menu_records_begin_menu();
  // A pointer to the very first record shows that the table was rewound, not merely that some
  // record was free.
  EXPECT_EQ(menu_record_take("fresh", 0, &flags), &menu_records.records[0]);
}

TEST_F(MenuRecords, AMenuOpenedWhileAnotherIsTrackedKeepsTheOpenMenusRecords) {
  unsigned flags = 0;
  MenuItemRecord* outer = menu_record_take("Outer", 3, &flags);
  menu_records.tracking = true;
  // With tracking set, this call must not rewind: the open menu still draws from its records, and
  // the inner item would otherwise overwrite "Outer".
  menu_records_begin_menu();
  MenuItemRecord* inner = menu_record_take("Inner", 4, &flags);
  EXPECT_NE(inner, outer);
  EXPECT_STREQ(outer->label, "Outer");
  // The mark is cleared by hand because nothing in this test ends the tracking.
  menu_records.tracking = false;
}

// A pointer is owned only if it is the address of a whole record in the table. One byte into a
// record fails, and so does the place just past the last one, which bounds the range from above.
TEST_F(MenuRecords, OnlyPointersToTheTablesRecordsAreOwned) {
  unsigned flags = 0;
  MenuItemRecord* r = menu_record_take("x", 0, &flags);
  EXPECT_TRUE(menu_record_owned(r));
  EXPECT_TRUE(menu_record_owned(&menu_records.records[MENU_RECORD_LIMIT - 1]));
  MenuItemRecord stranger = {};
  EXPECT_FALSE(menu_record_owned(&stranger));
  EXPECT_FALSE(menu_record_owned(nullptr));
  EXPECT_FALSE(menu_record_owned(reinterpret_cast<const char*>(r) + 1));
  EXPECT_FALSE(menu_record_owned(&menu_records.records[MENU_RECORD_LIMIT]));
}

TEST_F(MenuRecords, ItemSizes) {
  MenuItemRecord* separator = menu_record_take_separator();
  ASSERT_NE(separator, nullptr);
  EXPECT_TRUE(separator->separator);
  EXPECT_EQ(separator->icon, -1);
  EXPECT_STREQ(separator->label, "");
  int w, h;
  // A separator has a fixed size of 40 x 7; the two text widths passed in are 0 and add nothing.
  measure_menu_record(separator, 0, 0, &w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 7);

  unsigned flags = 0;
  MenuItemRecord* with_shortcut = menu_record_take("Open the general chat\tEnter", -1, &flags);
  MenuItemRecord* without = menu_record_take("Open the general chat", -1, &flags);
  int w1, h1, w2, h2;
  // The width is both texts plus 48, and 24 more when there is a shortcut: 120 + 30 + 48 + 24 =
  // 222, against 150 + 48 = 198 for the second item.
  measure_menu_record(with_shortcut, 120, 30, &w1, &h1);
  measure_menu_record(without, 150, 0, &w2, &h2);
  EXPECT_EQ(h1, 22);
  EXPECT_EQ(h2, 22);
  // With a shortcut the item is 24 pixels wider than one whose label were as wide as both texts.
  EXPECT_EQ(w1 - w2, 24);
  EXPECT_EQ(w2, 150 + 48);
}

}  // namespace

namespace {

// Builds the parallel arrays the key search works on: items and their greyed marks share an index,
// and count is the next free place. A test may add at most eight entries.
struct MenuKeys : ::testing::Test {
  const MenuItemRecord* items[8] = {};
  bool greyed[8] = {};
  int count = 0;
  void SetUp() override {
    menu_records.tracking = false;
    menu_records_begin_menu();
  }
  // A null text adds a separator, which takes up an index like any other item.
  void add(const char* text, bool grey = false) {
    unsigned flags = 0;
    MenuItemRecord* r = text ? menu_record_take(text, -1, &flags) : menu_record_take_separator();
    greyed[count] = grey;
    items[count++] = r;
  }
  int key(char letter, int highlighted, bool* execute) {
    // The cast keeps letters above 0x7F positive. A plain char may be signed, and '\xE8' would
    // then arrive as a negative number.
    return menu_key_item(items, greyed, count, highlighted, (unsigned char)letter, execute);
  }
};

TEST_F(MenuKeys, ATypedLetterChoosesTheOnlyItemThatStartsWithIt) {
  add("Open the general chat\tEnter");
  add(nullptr);
  add("History");
  add("Exit");
  bool execute = false;
  // "History" is the third entry because the separator holds index 1. A single match sets execute,
  // which tells the caller to run the item at once.
  EXPECT_EQ(key('h', -1, &execute), 2);
  EXPECT_TRUE(execute);
  EXPECT_EQ(key('E', -1, &execute), 3);  // without case
  EXPECT_TRUE(execute);
  EXPECT_EQ(key('q', -1, &execute), -1);
  EXPECT_FALSE(execute);
  EXPECT_EQ(key(' ', -1, &execute), -1);
}

TEST_F(MenuKeys, SeveralMatchesOnlyMoveAndCycleFromTheHighlightedOne) {
  add("Send");
  add("Settings");
  add("Sounds");
  // Starts as true so that the check below proves the call writes false when several items match.
  bool execute = true;
  EXPECT_EQ(key('s', -1, &execute), 0);
  EXPECT_FALSE(execute);
  // The search starts after the highlighted item and wraps: from 0 it goes to 1, and from the last
  // one, 2, back to 0. With -1, nothing highlighted, it starts at the top.
  EXPECT_EQ(key('s', 0, &execute), 1);
  EXPECT_EQ(key('s', 2, &execute), 0);
}

TEST_F(MenuKeys, AnAmpersandNamesTheLetter_GreyedAndForeignItemsAreNotChosen) {
  add("E&xit");
  add("Fish && chips");
  add("Greyed", true);
  items[count++] = nullptr;  // a plain item of the platform's own
  greyed[count - 1] = false;
  bool execute = false;
  // The letter after a single ampersand replaces the first one, so 'x' finds "E&xit" and 'e' does
  // not. A doubled ampersand names no letter, so "Fish && chips" still answers to 'f'.
  EXPECT_EQ(key('x', -1, &execute), 0);
  EXPECT_TRUE(execute);
  EXPECT_EQ(key('e', -1, &execute), -1);
  EXPECT_EQ(key('f', -1, &execute), 1);
  // A greyed item can be highlighted by its letter, but execute stays false so it is not run.
  EXPECT_EQ(key('g', -1, &execute), 2);
  EXPECT_FALSE(execute);
}

TEST_F(MenuKeys, CyrillicLabelsAnswerTheirLetterInEitherCase) {
  add("\xC8\xF1\xF2\xEE\xF0\xE8\xFF");  // "История"
  add("\xC2\xFB\xF5\xEE\xE4");          // "Выход"
  bool execute = false;
  // The label starts with the capital 0xC8 and the key is the small letter 0xE8, so the two must
  // be folded as Cyrillic, not only as ASCII.
  EXPECT_EQ(key('\xE8', -1, &execute), 0);  // "и"
  EXPECT_TRUE(execute);
  EXPECT_EQ(key('\xC2', -1, &execute), 1);  // "В"
}

}  // namespace
