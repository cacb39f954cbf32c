// The status and main menus by state: items, order, greying, checks, the
// tray's own items and the counts in the texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/texts.h"
#include "mainwindow/menu_model.h"

namespace {

// Not signed in and not connected. Tests that need a signed-in user with the connection down set
// signed_in themselves.
MenuFacts offline_facts() {
  // Value initialisation clears the rest: counts are 0, tray and toggle flags are off, and wired
  // is null until a test sets it.
  MenuFacts f = {};
  f.own_status = 7;
  return f;
}

MenuFacts online_facts(int status) {
  MenuFacts f = {};
  f.online = true;
  f.signed_in = true;
  f.own_status = status;
  return f;
}

// The items of the submenu whose title is `title` (or the top level for
// null), as "id:text" with "-" for separators.
std::vector<std::string> items_of(const MenuTree& tree, const char* title) {
  std::vector<std::string> out;
  // The tree is a flat list in display order. The items of a submenu follow its title node at
  // depth + 1, up to the first node that is shallower.
  int depth = 0, i = 0;
  if (title) {
    for (; i < tree.count; i++)
      if (tree.nodes[i].submenu && std::string(tree.nodes[i].text) == title) break;
    // An unknown title gives an empty list, so the comparison in the test fails instead of reading
    // past the last node.
    if (i == tree.count) return out;
    depth = tree.nodes[i].depth + 1;
    i++;
  }
  // With a null title depth is 0, so the loop runs through the whole tree and the next check drops
  // what lies inside submenus.
  for (; i < tree.count && tree.nodes[i].depth >= depth; i++) {
    const MenuNode& n = tree.nodes[i];
    if (n.depth != depth) continue;
    // A submenu is written as its title behind ">", so the top level shows where it stands without
    // its contents, as in ">People".
    out.push_back(n.separator ? "-" : n.submenu ? std::string(">") + n.text : std::to_string(n.id) + ":" + n.text);
  }
  return out;
}

class MenuModelTest : public ::testing::Test {
 protected:
  // The menu texts follow this global, and the expected strings below are the English ones.
  void SetUp() override { english = true; }
  MenuTree tree;
};

TEST_F(MenuModelTest, StatusMenuOfflineChecksOffline) {
  MenuFacts f = offline_facts();
  build_status_menu(&f, &tree);
  std::vector<std::string> expected = {"1000:Online", "1001:Free for chat", "-", "1002:Away", "1003:N/A",
                                       "1004:Occupied", "1005:Do not disturb", "-", "1006:Invisible", "-",
                                       "1007:Offline", "-", "999:Status message..."};
  EXPECT_EQ(items_of(tree, nullptr), expected);
  // Status s has the command 1000 + s and the icon 100 + s, so Offline, status 7, is command 1007
  // with icon 107. One status alone may carry the check mark.
  for (int s = 0; s <= 7; s++) {
    const MenuNode* n = find_menu_node(&tree, 1000 + s);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->icon, 100 + s);
    EXPECT_EQ((n->flags & NODE_CHECKED) != 0, s == 7) << s;
  }
  // The status message can be edited only while online; the next test checks the enabled side.
  EXPECT_TRUE(find_menu_node(&tree, 999)->flags & NODE_GRAYED);
}

TEST_F(MenuModelTest, StatusMenuOnlineChecksTheOwnStatus) {
  MenuFacts f = online_facts(6);
  build_status_menu(&f, &tree);
  for (int s = 0; s <= 7; s++) EXPECT_EQ((find_menu_node(&tree, 1000 + s)->flags & NODE_CHECKED) != 0, s == 6) << s;
  EXPECT_FALSE(find_menu_node(&tree, 999)->flags & NODE_GRAYED);
}

TEST_F(MenuModelTest, MainMenuTopLevelOrder) {
  MenuFacts f = online_facts(0);
  build_main_menu(&f, &tree);
  // The list fixes order as well as ids, which do not rise from top to bottom. The facts leave the
  // toggles off, so their texts are those of the off state, such as "Hide offline contacts".
  std::vector<std::string> expected = {
      ">Status", ">People", ">Services", "-", "2004:My profile...", "2005:Change avatar...",
      "2019:Message history...", "-", "2015:Hide offline contacts", "2021:Sounds", "2006:Settings...",
      "2008:Connecting...", "-", "2009:Zorvi website", "2022:Help", "2012:Check for updates", "2011:About", "-",
      "2013:Change user", "2014:Exit"};
  EXPECT_EQ(items_of(tree, nullptr), expected);
  std::vector<std::string> services = {"2100:Mail", "2101:Plumora", "2102:Corvela", "2103:Write to blog...",
                                       "2104:Forums", "-", "2024:Read all notifications",
                                       "2025:Notification settings...", "-", "2018:Show side panel"};
  EXPECT_EQ(items_of(tree, "Services"), services);
  EXPECT_EQ(tree.nodes[0].icon, 100);  // Status submenu: the own status
}

TEST_F(MenuModelTest, PeopleSubmenuGrowsWithAuthorizationRequests) {
  MenuFacts f = online_facts(0);
  build_main_menu(&f, &tree);
  // With no requests waiting the authorization item is left out altogether, not shown with a zero.
  std::vector<std::string> five = {"2000:Add contact...", "2001:Find people...", "2002:Random chat partner", "-",
                                   "2003:Create group...", "2007:Ignored..."};
  EXPECT_EQ(items_of(tree, "People"), five);
  f.auth_requests = 3;
  // Building into the same tree again must replace its contents; leftovers of the first build
  // would show up in the comparison.
  build_main_menu(&f, &tree);
  std::vector<std::string> six = five;
  six.push_back("2023:Authorization requests (3)...");
  EXPECT_EQ(items_of(tree, "People"), six);
}

TEST_F(MenuModelTest, GreyingOfflineAndSignedOut) {
  // Each row is checked under three sets of facts. The third, online and signed in, expects the
  // item enabled, so it needs no column.
  struct {
    int id;
    bool offline_grey;     // signed in, connection down
    bool signed_out_grey;  // no UIN at all
  } cases[] = {{2000, true, true}, {2001, true, true}, {2002, true, true}, {2003, true, true},
               {2007, true, true}, {2004, true, true}, {2005, true, true}, {2100, true, true},
               {2103, true, true}, {2104, true, true}, {2024, true, true}, {2020, false, true},
               {2013, false, true}, {2014, false, false}, {2006, false, false}, {2019, false, false},
               {2025, false, false}, {2008, false, false}, {2015, false, false}};
  MenuFacts signed_in_offline = offline_facts();
  signed_in_offline.signed_in = true;
  MenuFacts signed_out = offline_facts();
  MenuFacts online = online_facts(0);
  // One unread notification, because 2024 (read all notifications) is in the table too and must be
  // enabled in the online case.
  online.service_unread[1] = 1;
  for (auto& c : cases) {
    build_main_menu(&signed_in_offline, &tree);
    // The node is looked up at any depth, so rows may name items inside submenus, such as 2000
    // under People. An id that is absent from the tree would give null here.
    EXPECT_EQ((find_menu_node(&tree, c.id)->flags & NODE_GRAYED) != 0, c.offline_grey) << c.id;
    build_main_menu(&signed_out, &tree);
    EXPECT_EQ((find_menu_node(&tree, c.id)->flags & NODE_GRAYED) != 0, c.signed_out_grey) << c.id;
    build_main_menu(&online, &tree);
    EXPECT_FALSE(find_menu_node(&tree, c.id)->flags & NODE_GRAYED) << c.id;
  }
  // The loop ended with the online tree, so the signed-out one is built again before looking at
  // the status icon, 100 + 7, and its check mark.
  build_main_menu(&signed_out, &tree);
  EXPECT_EQ(tree.nodes[0].icon, 107);
  EXPECT_TRUE(find_menu_node(&tree, 1007)->flags & NODE_CHECKED);
}

TEST_F(MenuModelTest, TrayItemsOnTop) {
  MenuFacts f = online_facts(0);
  f.from_tray = true;
  f.main_visible = true;
  build_main_menu(&f, &tree);
  // Opened from the tray, the menu gains a show or hide item in front, and that item is the
  // default one.
  EXPECT_EQ(tree.nodes[0].id, 2016);
  EXPECT_STREQ(tree.nodes[0].text, "Hide Zorvi");
  EXPECT_TRUE(tree.nodes[0].flags & NODE_DEFAULT);
  EXPECT_TRUE(tree.nodes[1].separator);  // no unread notifications: no "Read all"

  // Two facts change at once: the hidden window turns the text to "Open", and the unread mail
  // brings in "Read all" at index 1, which pushes the separator to index 2.
  f.main_visible = false;
  f.service_unread[0] = 2;
  build_main_menu(&f, &tree);
  EXPECT_STREQ(tree.nodes[0].text, "Open Zorvi");
  EXPECT_EQ(tree.nodes[1].id, 2024);
  EXPECT_TRUE(tree.nodes[2].separator);
  EXPECT_STREQ(find_menu_node(&tree, 2100)->text, "Mail (2)");

  // The two unread mails remain, so the connection alone decides here: the item goes and the
  // separator is back at index 1.
  f.online = false;  // "Read all" on top needs a connection
  build_main_menu(&f, &tree);
  EXPECT_TRUE(tree.nodes[1].separator);
}

TEST_F(MenuModelTest, TogglesShowTheirState) {
  MenuFacts f = online_facts(0);
  f.hide_offline = true;
  f.sounds_on = false;
  f.side_panel_shown = true;
  f.update_available = true;
  build_main_menu(&f, &tree);
  EXPECT_TRUE(find_menu_node(&tree, 2015)->flags & NODE_CHECKED);
  const MenuNode* sounds = find_menu_node(&tree, 2021);
  EXPECT_FALSE(sounds->flags & NODE_CHECKED);
  // The sound item changes its icon along with its check mark: 46 while off, 29 while on.
  EXPECT_EQ(sounds->icon, 46);
  // The side panel and update items keep their ids and show their state by a different text.
  EXPECT_STREQ(find_menu_node(&tree, 2018)->text, "Hide side panel");
  EXPECT_STREQ(find_menu_node(&tree, 2012)->text, "Update Zorvi...");
  f.sounds_on = true;
  build_main_menu(&f, &tree);
  EXPECT_EQ(find_menu_node(&tree, 2021)->icon, 29);
  EXPECT_TRUE(find_menu_node(&tree, 2021)->flags & NODE_CHECKED);
}

// Integer division lets through 1000 to 1999, the status commands (1006 / 1000 is 1), and Exit is
// admitted by its own id.
bool only_basics(int command) { return command == 2014 || command / 1000 == 1; }

TEST_F(MenuModelTest, UnwiredCommandsAreGreyed) {
  // Online and signed in, so none of the four items below would be greyed for lack of a
  // connection; only the predicate can do it.
  MenuFacts f = online_facts(0);
  f.wired = only_basics;
  build_main_menu(&f, &tree);
  EXPECT_TRUE(find_menu_node(&tree, 2000)->flags & NODE_GRAYED);
  EXPECT_TRUE(find_menu_node(&tree, 2006)->flags & NODE_GRAYED);
  EXPECT_FALSE(find_menu_node(&tree, 2014)->flags & NODE_GRAYED);
  EXPECT_FALSE(find_menu_node(&tree, 1006)->flags & NODE_GRAYED);
}

TEST_F(MenuModelTest, TheTreeKeepsTheFactsItWasBuiltFrom) {
  MenuFacts f = online_facts(0);
  f.from_tray = true;
  f.main_visible = true;
  build_main_menu(&f, &tree);
  // The tree must hold its own copy of the facts: a change made after the build may not reach it.
  f.main_visible = false;
  EXPECT_TRUE(tree.facts.main_visible);
}

TEST_F(MenuModelTest, RussianTexts) {
  english = false;
  MenuFacts f = online_facts(0);
  build_main_menu(&f, &tree);
  // Checks only that the text differs from the English one, so the wording can change without
  // touching this test.
  EXPECT_STRNE(find_menu_node(&tree, 2014)->text, "Exit");
  // The flag is global, so it is put back for tests whose setup does not set it.
  english = true;
}

}  // namespace
