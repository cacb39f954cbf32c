// The auto-away machine against the real session and senders, with the
// sent lines captured and the clock driven: away after AwayMinutes with
// "Away from the computer", N/A after NAMinutes, back on input, cancelled
// by another change of the status, and what a save stores meanwhile.
#include "unit/mainwindow/mainwindow_fixture.h"

#include "foundation/files.h"
#include "protocol/dispatcher.h"

namespace {

class AutoAwayTest : public MainWindowCoreTest {
 protected:
  // One timer tick a second later with this much idle time.
  void tick(int idle_seconds) {
    clock_advance(1000);
    auto_away_tick(idle_seconds);
  }
};

TEST_F(AutoAwayTest, AwayThenNaThenBackOnInput) {
  settings.away_minutes = 10;
  settings.na_minutes = 30;
  sign_in_as(1000, 0, "");
  tick(599);
  EXPECT_TRUE(status_lines().empty());
  tick(600);
  ASSERT_EQ(status_lines().size(), 1u);
  EXPECT_EQ(status_lines()[0].first, "away");
  EXPECT_EQ(status_lines()[0].second, "Away from the computer");
  EXPECT_EQ(session.own_status, 2);
  EXPECT_TRUE(auto_away_active());
  tick(1200);
  EXPECT_EQ(status_lines().size(), 1u);
  tick(1800);
  ASSERT_EQ(status_lines().size(), 2u);
  EXPECT_EQ(status_lines()[1].first, "na");
  EXPECT_EQ(status_lines()[1].second, "Away from the computer");
  tick(3600);
  EXPECT_EQ(status_lines().size(), 2u);
  tick(4);
  ASSERT_EQ(status_lines().size(), 3u);
  EXPECT_EQ(status_lines()[2].first, "online");
  EXPECT_EQ(status_lines()[2].second, "");
  EXPECT_EQ(session.own_status, 0);
  EXPECT_STREQ(session.status_text, "");
  EXPECT_FALSE(auto_away_active());
  EXPECT_GE(title_double.updates, 3);
}

TEST_F(AutoAwayTest, KeepsTheUsersOwnMessageAndBringsItBack) {
  settings.away_minutes = 1;
  settings.na_minutes = 0;  // no second step
  sign_in_as(1000, 1, u8"Пишу код");
  tick(60);
  ASSERT_EQ(status_lines().size(), 1u);
  EXPECT_EQ(status_lines()[0].first, "away");
  EXPECT_EQ(status_lines()[0].second, u8"Пишу код");
  tick(100000);
  EXPECT_EQ(status_lines().size(), 1u);
  tick(0);
  ASSERT_EQ(status_lines().size(), 2u);
  EXPECT_EQ(status_lines()[1].first, "ffc");
  EXPECT_EQ(status_lines()[1].second, u8"Пишу код");
}

TEST_F(AutoAwayTest, NeverStartsWhenOffOrBusyOrOffline) {
  struct {
    int away_minutes;
    int status;
    SessionState state;
  } cases[] = {{0, 0, Online}, {10, 4, Online}, {10, 5, Online}, {10, 6, Online}, {10, 0, Handshake}};
  for (auto& c : cases) {
    reset_auto_away();
    captured_lines().clear();
    settings.away_minutes = c.away_minutes;
    sign_in_as(1000, c.status, "");
    session.state = c.state;
    tick(1000000);
    EXPECT_TRUE(status_lines().empty()) << c.away_minutes << " " << c.status;
    EXPECT_FALSE(auto_away_active());
  }
}

TEST_F(AutoAwayTest, AtMostOncePerSecond) {
  settings.away_minutes = 10;
  sign_in_as(1000, 0, "");
  tick(600);
  // A second timer message in the same second does not bring it back.
  auto_away_tick(0);
  EXPECT_TRUE(auto_away_active());
  tick(0);
  EXPECT_FALSE(auto_away_active());
}

TEST_F(AutoAwayTest, AnotherStatusChangeEndsItWithoutRestoring) {
  settings.away_minutes = 10;
  sign_in_as(1000, 0, "");
  tick(600);
  ASSERT_TRUE(auto_away_active());
  // The server's MYSTATUS from another session: occupied.
  session.own_status = 4;
  text_copy(session.status_text, "meeting", sizeof session.status_text);
  tick(1);
  EXPECT_FALSE(auto_away_active());
  EXPECT_EQ(status_lines().size(), 1u);
  EXPECT_EQ(session.own_status, 4);
}

TEST_F(AutoAwayTest, MyStatusFromTheServerEndsItEvenWithTheSameStatusWord) {
  settings.away_minutes = 10;
  sign_in_as(1000, 0, "");
  tick(600);
  ASSERT_TRUE(auto_away_active());
  // Another session of the account chose away itself, with its own words.
  const char line[] = "MYSTATUS\taway\tlunch";
  dispatch_line(line, sizeof line - 1);
  tick(0);
  EXPECT_FALSE(auto_away_active());
  EXPECT_EQ(status_lines().size(), 1u);  // nothing brought back over the other session's choice
  EXPECT_EQ(session.own_status, 2);
  EXPECT_STREQ(session.status_text, "lunch");
}

TEST_F(AutoAwayTest, CancelEndsIt) {
  settings.away_minutes = 10;
  sign_in_as(1000, 0, "");
  tick(600);
  cancel_auto_away();
  tick(0);
  EXPECT_EQ(status_lines().size(), 1u);
  EXPECT_EQ(session.own_status, 2);
}

TEST_F(AutoAwayTest, SavingStoresTheStatusFromBefore) {
  load_session_account();
  install_auto_away();
  settings.away_minutes = 10;
  sign_in_as(1000, 1, u8"тут");
  tick(600);
  ASSERT_TRUE(auto_away_active());
  save_settings();
  EXPECT_EQ(ini_read_int("Main", "Status", -1), 1);
  EXPECT_EQ(settings.status, 1);
  EXPECT_STREQ(settings.status_text, u8"тут");
  tick(0);
  save_settings();
  EXPECT_EQ(ini_read_int("Main", "Status", -1), 1);
}

}  // namespace
