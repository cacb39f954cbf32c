// The system-message list: joining, one line, the limit of ten, the menu
// lines and their icons, and the repaint observer.
#include "unit/mainwindow/mainwindow_fixture.h"

namespace {

class SystemMessagesTest : public MainWindowCoreTest {};

// The observer takes no argument, so its count lives at file level, and a test that uses it has to
// zero it first.
int repaints;
void count_repaint() { repaints++; }

// Title and body are joined by ": " only when both have text, and a null title counts as empty. CR
// and LF each become a space, so "\r\n" leaves two.
TEST_F(SystemMessagesTest, JoinsTitleAndBodyOnOneLine) {
  struct {
    const char* title;
    const char* body;
    const char* text;
  } cases[] = {{"Server message", "Maintenance\r\nat 5", "Server message: Maintenance  at 5"},
               {"Only title", "", "Only title"},
               {"", "Only body", "Only body"},
               {nullptr, "Body", "Body"},
               {"", "", ""}};
  for (auto& c : cases) {
    add_system_message(c.title, c.body, -1, 0, 0);
    EXPECT_STREQ(newest_system_message()->text, c.text);
  }
}

TEST_F(SystemMessagesTest, KeepsTenDroppingTheOldest) {
  system_messages.changed = count_repaint;
  repaints = 0;
  // Eleven messages for ten places: "1" is dropped and entries run from "2", the oldest, at index
  // 0 to "11" at index 9.
  for (int i = 1; i <= 11; i++) {
    char body[8];
    int_to_text(i, body, sizeof body);
    add_system_message("", body, 1000 + i, 3, 1000 + i);
  }
  // One repaint for each message added; dropping the oldest causes no second one. Clearing the
  // list below makes the twelfth.
  EXPECT_EQ(repaints, 11);
  ASSERT_EQ(system_messages.count, 10);
  EXPECT_STREQ(system_messages.entries[0].text, "2");
  EXPECT_STREQ(system_messages.entries[9].text, "11");
  EXPECT_EQ(system_messages.entries[9].kind, 3);
  EXPECT_EQ(system_messages.entries[9].arg, 1011);
  clear_system_messages();
  EXPECT_EQ(system_messages.count, 0);
  EXPECT_EQ(newest_system_message(), nullptr);
  EXPECT_EQ(repaints, 12);
  // The list is global, so the observer is taken off again before other tests add messages.
  system_messages.changed = nullptr;
}

TEST_F(SystemMessagesTest, LongTextIsCutToItsField) {
  char body[400];
  // 399 letters and a terminator. With "T: " in front the joined text has 402 characters, and the
  // cut must still leave room for the terminator.
  mem_fill(body, 'a', sizeof body - 1);
  body[sizeof body - 1] = 0;
  add_system_message("T", body, 0, 0, 0);
  EXPECT_EQ(text_length(newest_system_message()->text), SYSTEM_MESSAGE_TEXT_SIZE - 1);
}

TEST_F(SystemMessagesTest, MenuLineIsTimeThreeSpacesAndTextCutAtSeventy) {
  add_system_message("", "short", 0, 0, 0);
  char line[128];
  system_message_menu_text(newest_system_message(), line, sizeof line);
  char when[64];
  // The time text is formatted from the entry's own time, so the test does not depend on the
  // format or its length.
  format_smart_time(newest_system_message()->time, true, when, sizeof when);
  EXPECT_EQ(std::string(line), std::string(when) + "   short");

  // A 75-character line reads as its first 67 characters and "...".
  std::string body(75 - text_length(when) - 3, 'x');
  // The driven clock gives this entry the same time text as the first one, so `when` still
  // applies.
  add_system_message("", body.c_str(), 0, 0, 0);
  system_message_menu_text(newest_system_message(), line, sizeof line);
  std::string full = std::string(when) + "   " + body;
  ASSERT_EQ(full.size(), 75u);
  EXPECT_EQ(std::string(line), full.substr(0, 67) + "...");

  // Exactly seventy characters stay whole: the cut begins at seventy-one.
  std::string seventy(70 - text_length(when) - 3, 'y');
  add_system_message("", seventy.c_str(), 0, 0, 0);
  system_message_menu_text(newest_system_message(), line, sizeof line);
  EXPECT_EQ(std::string(line), std::string(when) + "   " + seventy);
}

TEST_F(SystemMessagesTest, MenuIcons) {
  // Values from 1000 up carry the icon itself (1017 gives 17), statuses 0 to 7 give 100 plus the
  // status, and values outside both, such as -1 and 11, fall back to 100.
  EXPECT_EQ(system_message_menu_icon(1017), 17);
  EXPECT_EQ(system_message_menu_icon(1000), 0);
  EXPECT_EQ(system_message_menu_icon(3), 103);
  EXPECT_EQ(system_message_menu_icon(7), 107);
  EXPECT_EQ(system_message_menu_icon(-1), 100);
  EXPECT_EQ(system_message_menu_icon(11), 100);
}

TEST_F(SystemMessagesTest, MenuNewestFirstThenClear) {
  for (int i = 1; i <= 11; i++) {
    char body[8];
    int_to_text(i, body, sizeof body);
    add_system_message("", body, i == 11 ? 1021 : 3, 3, 1000 + i);
  }
  SystemMenu menu;
  build_system_menu("", &menu);
  ASSERT_EQ(menu.count, 12);
  // Ids are 100 plus the position in the list, which is oldest first. The menu runs the other way,
  // so it starts with 109 and its tenth item is 100.
  EXPECT_EQ(menu.items[0].id, 109);  // the eleventh, newest, on top
  EXPECT_EQ(menu.items[0].icon, 21);
  EXPECT_EQ(menu.items[9].id, 100);
  EXPECT_EQ(menu.items[9].icon, 103);
  // After the ten messages come an item with id 0 and the clear command, which makes twelve.
  EXPECT_EQ(menu.items[10].id, 0);
  EXPECT_EQ(menu.items[11].id, 2);
  EXPECT_STREQ(menu.items[11].text, "Clear list");
}

TEST_F(SystemMessagesTest, EmptyMenuShowsTheNoticeOrItsPlaceholder) {
  SystemMenu menu;
  build_system_menu("", &menu);
  ASSERT_EQ(menu.count, 1);
  EXPECT_EQ(menu.items[0].id, 1);
  EXPECT_TRUE(menu.items[0].disabled);
  EXPECT_STREQ(menu.items[0].text, "No new system messages");
  build_system_menu("Welcome to the network", &menu);
  EXPECT_STREQ(menu.items[0].text, "Welcome to the network");
  int kind, arg;
  // The notice is no message, so choosing it yields no kind or arg.
  EXPECT_FALSE(system_menu_action(&menu, 1, &kind, &arg));
}

TEST_F(SystemMessagesTest, ChosenEntryActsAsShownWhenTheListShiftedMeanwhile) {
  for (int i = 1; i <= 10; i++) add_system_message("Message", "text", 3, 3, 2000 + i);
  SystemMenu menu;
  build_system_menu("", &menu);
  // Two notifications arrive while the menu is open: position 100 now
  // holds what was the third entry.
  add_system_message("", "newer", 0, 2, 7777);
  // The list was full, so 2001 and 2002 have been dropped by now. The menu must answer from what
  // it held when built: 100 still means 2001 and 109 still means 2010.
  add_system_message("", "newest", 0, 2, 8888);
  int kind = 0, arg = 0;
  ASSERT_TRUE(system_menu_action(&menu, 100, &kind, &arg));
  EXPECT_EQ(arg, 2001);
  EXPECT_EQ(kind, 3);
  ASSERT_TRUE(system_menu_action(&menu, 109, &kind, &arg));
  EXPECT_EQ(arg, 2010);
  // The menu has ten messages, 100 to 109, so 110 is refused.
  EXPECT_FALSE(system_menu_action(&menu, 110, &kind, &arg));
}

}  // namespace
