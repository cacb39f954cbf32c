// Program links and the installer's PendingAdd against the real roster,
// conversations and protocol layer: what is sent, which conversation opens,
// and that everything waits while the user is signed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link_actions.h"
#include "app/links.h"
#include "doubles/link_seam_double.h"
#include "unit/chat/messaging_fixture.h"

namespace {

// Adds to the messaging fixture the two globals it needs cleared between tests: the link window
// recorder and the waiting link.
class LinkActionsTest : public MessagingTest {
 protected:
  void SetUp() override {
    MessagingTest::SetUp();
    // reset_messaging_seam_doubles does not cover this recorder, so it is cleared here.
    link_windows_double = LinkWindowsDouble{};
    pending_link[0] = 0;
  }
  void TearDown() override {
    // Runs even after a failed ASSERT, so a link still waiting cannot leak into a later test.
    pending_link[0] = 0;
    MessagingTest::TearDown();
  }
  // Splits a protocol line at tabs and keeps empty fields: "a", tab, tab, "b" gives "a", "", "b".
  // The add test relies on this, because it expects field 4 to be empty and field 5 to hold the
  // greeting.
  static std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) return fields;
      start = tab + 1;
    }
  }
  bool conversation_open(int32_t uin) { return find_conversation(uin) != nullptr; }
};

// The leading zero in 0555 must be gone from the sent number, and the conversation must open under
// 555.
TEST_F(LinkActionsTest, MessageLinkToAStrangerAddsThenOpens) {
  handle_zorvi_link("zorvi://msg/0555");
  std::vector<std::string> adds = sent_with("CADD");
  ASSERT_EQ(adds.size(), 1u);
  std::vector<std::string> fields = fields_of(adds[0]);
  ASSERT_EQ(fields.size(), 6u) << adds[0];
  EXPECT_EQ(fields[2], "555");
  EXPECT_EQ(fields[3], "0");
  EXPECT_EQ(fields[4], "");
  EXPECT_EQ(fields[5], "Want to chat");
  EXPECT_TRUE(conversation_open(555));
}

// Also covers the scheme in capitals and without the two slashes.
TEST_F(LinkActionsTest, MessageLinkToAContactOnlyOpens) {
  listed(777, u8"Друг");
  handle_zorvi_link("ZORVI:msg/777");
  EXPECT_TRUE(sent_with("CADD").empty());
  EXPECT_TRUE(conversation_open(777));
}

// Eleven digits starting with 1 cannot fit an int32_t, whose maximum has ten. The checks run after
// each link, so a failure names the link that caused it.
TEST_F(LinkActionsTest, LinksThatDoNothing) {
  const char* links[] = {"zorvi://msg/100",          // the own number
                         "zorvi://msg/12345678901",  // eleven digits
                         "zorvi://msg/0", "zorvi://call/5", "http://msg/5"};
  for (const char* link : links) {
    handle_zorvi_link(link);
    EXPECT_TRUE(captured().lines.empty()) << link;
    EXPECT_EQ(conversations.count, 0) << link;
  }
  EXPECT_EQ(link_windows_double.add_contact_opened + link_windows_double.profile_opened, 0);
}

TEST_F(LinkActionsTest, AddAndInfoOpenTheirWindows) {
  handle_zorvi_link("zorvi://add/4242");
  // The trailing slash must not keep 31337 from being read.
  handle_zorvi_link("zorvi://info/31337/");
  EXPECT_EQ(link_windows_double.add_contact_opened, 1);
  EXPECT_EQ(link_windows_double.add_contact_uin, 4242);
  EXPECT_EQ(link_windows_double.profile_opened, 1);
  EXPECT_EQ(link_windows_double.profile_uin, 31337);
  EXPECT_TRUE(captured().lines.empty());
}

// The waiting link is stored only up to the first space, and a foreign link must not overwrite it.
// Captured lines are not cleared between the two runs, so a CADD count still at 1 proves the
// second run sent nothing.
TEST_F(LinkActionsTest, SignedOutTheLinkWaitsForTheNextSignIn) {
  session.state = Handshake;
  handle_zorvi_link("zorvi://msg/555 more words");
  EXPECT_TRUE(captured().lines.empty());
  EXPECT_EQ(conversations.count, 0);
  EXPECT_STREQ(pending_link, "zorvi://msg/555");
  handle_zorvi_link("mailto:x@example.org");
  EXPECT_STREQ(pending_link, "zorvi://msg/555") << "only program links wait";

  session.state = Online;
  run_pending_actions();
  EXPECT_EQ(sent_with("CADD").size(), 1u);
  EXPECT_TRUE(conversation_open(555));
  EXPECT_STREQ(pending_link, "");
  run_pending_actions();
  EXPECT_EQ(sent_with("CADD").size(), 1u) << "a pending link runs once";
}

// The second run must find nothing stored, so the profile opens once, not twice.
TEST_F(LinkActionsTest, StoredLinkFromOpenLinkRunsOnce) {
  set_pending_link("zorvi://info/9");
  run_stored_link();
  run_stored_link();
  EXPECT_EQ(link_windows_double.profile_opened, 1);
}

// The setting must disappear whether its value was accepted or rejected; otherwise a bad value
// would be tried again on each run.
TEST_F(LinkActionsTest, PendingAddFromTheInstaller) {
  struct Case {
    const char* value;
    bool adds;
  } cases[] = {{"4321", true},  {"00042", true},       {"100", false},  // the own number
               {"12345678901", false}, {"12a", false}, {"0", false}};
  for (const Case& c : cases) {
    // Clearing the lines and conversations makes the counts below belong to this case alone.
    captured() = CapturedLines{};
    reset_conversations();
    ini_write_string("Main", "PendingAdd", c.value);
    run_pending_actions();
    EXPECT_EQ(sent_with("CADD").size(), c.adds ? 1u : 0u) << c.value;
    char left[32];
    // The default text tells a removed key from one left behind with an empty value.
    ini_read_string("Main", "PendingAdd", "<absent>", left, sizeof left);
    EXPECT_STREQ(left, "<absent>") << "the setting is removed: " << c.value;
    if (c.adds) {
      int32_t uin = parse_int(c.value);
      Conversation* conversation = find_conversation(uin);
      ASSERT_NE(conversation, nullptr) << c.value;
      // Must be fatal: with no messages the index below would be -1.
      ASSERT_GT(conversation->messages.count, 0) << "the conversation says where the contact came from";
      const Message* last = conversation->messages.items[conversation->messages.count - 1];
      EXPECT_EQ(last->direction, 's') << c.value;
      EXPECT_STREQ(last->text, "Contact added from a link on the site") << c.value;
    }
  }
  listed(999, "Known");
  captured() = CapturedLines{};
  ini_write_string("Main", "PendingAdd", "999");
  run_pending_actions();
  EXPECT_TRUE(sent_with("CADD").empty()) << "a contact already in the list is not added again";
}

// The first run, before the flags are set, must show no toast, which ties the welcome to
// account_flags and not to signing in as such. The text must carry the user's own number, 100 in
// this fixture.
TEST_F(LinkActionsTest, NewAccountIsWelcomedWithItsNumber) {
  run_pending_actions();
  EXPECT_EQ(toast_double.count, 0);
  text_copy(session.account_flags, "ln", sizeof session.account_flags);
  run_pending_actions();
  ASSERT_EQ(toast_double.count, 1);
  EXPECT_STREQ(toast_double.last.title, "Welcome to Zorvi!");
  EXPECT_STREQ(toast_double.last.text, "Your Zorvi number: 100\nWrite it down - your friends will find you by it.");
  EXPECT_EQ(toast_double.last.icon, 1);
  EXPECT_EQ(toast_double.last.kind, ToastInfo);
}

}  // namespace
