// The main window's commands without windows: the direct status change in
// every connection state, "Change user" and "Create group".
#include "unit/mainwindow/mainwindow_fixture.h"

#include "chat/conversation.h"
#include "doubles/messaging_seams_double.h"
#include "contacts/roster.h"
#include "mainwindow/main_commands.h"
#include "mainwindow/menu_model.h"
#include "net/http_jobs.h"

#include <cstring>

namespace {

class MainCommandsTest : public MainWindowCoreTest {
 protected:
  // The actions, the roster and the conversations are globals that outlive a test. Without this
  // reset a receiver set in one test, such as people_dialog, would make a command count as wired
  // in the next. The base class tears down last.
  void TearDown() override {
    main_actions = MainActions{};
    reset_roster();
    reset_conversations();
    MainWindowCoreTest::TearDown();
  }
};

TEST_F(MainCommandsTest, InvisibleOnlineSendsAndIsSaved) {
  load_session_account();
  sign_in_as(1000, 0, u8"привет");
  // Online, one call does three things: it sends the line with the current status text, updates
  // both the own and the wanted status, and writes the setting. The -1 default below tells a
  // missing entry from a stored one.
  set_own_status(6);
  ASSERT_EQ(status_lines().size(), 1u);
  EXPECT_EQ(status_lines()[0].first, "invisible");
  EXPECT_EQ(status_lines()[0].second, u8"привет");
  EXPECT_EQ(session.own_status, 6);
  EXPECT_EQ(session.wanted_status, 6);
  EXPECT_EQ(ini_read_int("Main", "Status", -1), 6);
}

TEST_F(MainCommandsTest, OfflineWithSavedLoginConnects) {
  session.state = Offline;
  session.own_status = 7;
  text_copy(settings.login, "1000", sizeof settings.login);
  text_copy(settings.password, "demo", sizeof settings.password);
  set_own_status(0);
  // The attempt is asynchronous, so the test can only require that the state has left Offline.
  // sign_out at the end stops it before the next test.
  EXPECT_NE(session.state, Offline);  // an attempt runs (no server: it will fail later)
  EXPECT_EQ(session.wanted_status, 0);
  EXPECT_EQ(signin_window_double.shown, 0);
  sign_out();
}

TEST_F(MainCommandsTest, OfflineWithoutSavedLoginShowsTheSignInWindow) {
  session.state = Offline;
  text_copy(settings.login, "1000", sizeof settings.login);
  // An empty password is enough to count as no saved login, even though the login itself is filled
  // in. The chosen status is still kept in wanted_status.
  settings.password[0] = 0;
  set_own_status(1);
  EXPECT_EQ(session.state, Offline);
  EXPECT_EQ(signin_window_double.shown, 1);
  EXPECT_EQ(session.wanted_status, 1);
  EXPECT_EQ(ini_read_int("Main", "Status", -1), -1);  // not saved after opening the sign-in window
}

TEST_F(MainCommandsTest, ChoosingEndsAutoAway) {
  settings.away_minutes = 1;
  sign_in_as(1000, 0, "");
  clock_advance(1000);
  auto_away_tick(60);
  ASSERT_TRUE(auto_away_active());
  set_own_status(1);
  EXPECT_FALSE(auto_away_active());
  // The clock must move on first: a tick acts at most once per second, so without this the next
  // one would be ignored and the test would pass for the wrong reason. Of the two lines, the first
  // is the automatic away and the second the chosen status; a restore would add a third.
  clock_advance(1000);
  auto_away_tick(0);  // nothing to bring back any more
  ASSERT_EQ(status_lines().size(), 2u);
  EXPECT_EQ(status_lines()[1].first, "ffc");
}

TEST_F(MainCommandsTest, ChangeUserForgetsTheAccount) {
  int cleared = 0;
  // A lambda without captures cannot reach `cleared`, but it can use a static local. The pointer
  // is set on every run because it refers to a variable on the stack, and TearDown drops the
  // lambda before anything could call it later.
  static int* cleared_counter;
  cleared_counter = &cleared;
  main_actions.clear_auth_queue = [] { (*cleared_counter)++; };
  sign_in_as(1000, 0, "");
  text_copy(session.own_nick, "Demo", sizeof session.own_nick);
  text_copy(session.own_avatar_hash, "abc", sizeof session.own_avatar_hash);
  settings.auto_login = 1;
  get_or_create_contact(1001);
  conversations.total_unread = 3;
  add_system_message("Server message", "hello", -1, 0, 0);
  // Everything checked below was given a non-empty value first, so each expectation proves that
  // this call reset it and not that it started out blank.
  change_user_model();
  EXPECT_EQ(session.state, Offline);
  EXPECT_EQ(session.own_uin, 0);
  EXPECT_STREQ(session.own_nick, "");
  EXPECT_STREQ(session.own_avatar_hash, "");
  EXPECT_EQ(roster.contact_count, 0);
  EXPECT_EQ(conversations.total_unread, 0);
  EXPECT_EQ(system_messages.count, 0);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(settings.auto_login, 0);
  EXPECT_EQ(ini_read_int("Main", "AutoLogin", -1), 0);
  EXPECT_TRUE(session.user_stopped);  // signed out: no automatic retry
}

TEST_F(MainCommandsTest, CreateGroupSendsTheNameInUtf8) {
  sign_in_as(1000, 0, "");
  EXPECT_FALSE(create_group(""));
  EXPECT_TRUE(captured_lines().empty());
  // The plain literal holds Windows-1251 bytes while the expected one is UTF-8, so a name sent
  // without conversion would fail the comparison.
  EXPECT_TRUE(create_group("Друзья"));
  ASSERT_EQ(captured_lines().size(), 1u);
  std::vector<std::string> f = split_fields(captured_lines()[0]);
  EXPECT_EQ(f[0], "GROUPADD");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[2], u8"Друзья");
}

TEST_F(MainCommandsTest, BlinkTimerTurnsThePhaseAndRedrawsTheTray) {
  // With unread messages the phase flips on each step. Once they are read, a phase of 1 falls back
  // to 0 with one last redraw, and from 0 nothing more is drawn. Connecting and Handshake also ask
  // for the status to be repainted; RetryWait redraws the tray alone.
  struct {
    SessionState state;
    int unread, phase;
    int phase_after;
    bool tray_redrawn, status_repainted;
  } cases[] = {
      {Online, 2, 0, 1, true, false},     {Online, 2, 1, 0, true, false},
      {Online, 0, 1, 0, true, false},     {Online, 0, 0, 0, false, false},
      {Offline, 0, 0, 0, false, false},
      // While connecting the tray's icon alternates every 500 ms: each step redraws it.
      {Connecting, 0, 0, 0, true, true}, {Handshake, 0, 0, 0, true, true},
      {RetryWait, 0, 0, 0, true, false}, {Connecting, 1, 0, 1, true, true},
  };
  for (auto& c : cases) {
    session.state = c.state;
    conversations.total_unread = c.unread;
    // A fresh double per case makes `updates` count this single step.
    tray_double = TrayDouble{};
    int phase = c.phase;
    bool repaint = blink_timer_step(&phase);
    EXPECT_EQ(phase, c.phase_after) << c.state << " " << c.unread << " " << c.phase;
    EXPECT_EQ(tray_double.updates, c.tray_redrawn ? 1 : 0) << c.state << " " << c.unread << " " << c.phase;
    EXPECT_EQ(repaint, c.status_repainted) << c.state;
  }
  session.state = Offline;
}

// Builds a job as a finished request would leave it. Both blocks come from mem_alloc because
// whoever ends up with the job releases them through free_http_job; the zero fill leaves the other
// fields empty.
HttpJob* finished_job(int purpose) {
  HttpJob* job = (HttpJob*)mem_alloc(sizeof(HttpJob));
  job->purpose = purpose;
  job->body = (char*)mem_alloc(16);
  text_copy(job->body, "body", 16);
  return job;
}

struct JobsSeen {
  int purposes[3];  // update check, banners, side panel
};
// Global because the receivers are lambdas without captures and have no other place to report to.
JobsSeen jobs_seen;
// The receiver owns the job, so the purpose is noted before the job is freed.
void take_job(int receiver, HttpJob* job) {
  jobs_seen.purposes[receiver] = job->purpose;
  free_http_job(job);
}

TEST_F(MainCommandsTest, FinishedGetsGoToTheirReceiverByPurpose) {
  main_actions.update_check_done = [](HttpJob* job) { take_job(0, job); };
  main_actions.banner_done = [](HttpJob* job) { take_job(1, job); };
  main_actions.services_http_done = [](HttpJob* job) { take_job(2, job); };
  // 9 stands for a purpose with no receiver of its own: it goes to the same one as
  // HTTP_PURPOSE_SERVICES.
  struct {
    int purpose;
    int receiver;
  } cases[] = {{HTTP_PURPOSE_UPDATER, 0}, {HTTP_PURPOSE_BANNER, 1}, {HTTP_PURPOSE_SERVICES, 2}, {9, 2}};
  for (auto& c : cases) {
    // Zeroed per case, so the loop below also proves that the two other receivers were not called.
    jobs_seen = JobsSeen{};
    route_http_job(finished_job(c.purpose));
    for (int r = 0; r < 3; r++) EXPECT_EQ(jobs_seen.purposes[r], r == c.receiver ? c.purpose : 0) << c.purpose;
  }
}

TEST_F(MainCommandsTest, FinishedGetWithoutAReceiverIsFreed) {
  // Nothing receives them in this build: each job and its body are freed (the leak checker watches).
  for (int purpose : {HTTP_PURPOSE_UPDATER, HTTP_PURPOSE_SERVICES, HTTP_PURPOSE_BANNER}) route_http_job(finished_job(purpose));
  // A null job must be accepted quietly.
  route_http_job(nullptr);
}

TEST_F(MainCommandsTest, CommandsWithoutTheirWindowsAreNotWired) {
  EXPECT_FALSE(main_command_wired(CMD_ADD_CONTACT));
  EXPECT_FALSE(main_command_wired(CMD_SETTINGS));
  EXPECT_FALSE(main_command_wired(CMD_SERVICE_FIRST + 2));
  EXPECT_TRUE(main_command_wired(CMD_EXIT));
  EXPECT_TRUE(main_command_wired(CMD_STATUS_FIRST + 6));
  EXPECT_TRUE(main_command_wired(CMD_CHANGE_USER));
  // One action wires two commands: adding a contact and the random partner both depend on
  // people_dialog.
  main_actions.people_dialog = [](int, const char*) {};
  EXPECT_TRUE(main_command_wired(CMD_ADD_CONTACT));
  EXPECT_TRUE(main_command_wired(CMD_RANDOM_PARTNER));
}

}  // namespace

namespace {

TEST(TakeHandover, OnlyIdentifierOneWithDataAndExactlyTheBytesGiven) {
  char out[300];
  const char link[] = "zorvi://msg/1001 /tray";
  EXPECT_TRUE(take_handover(1, link, sizeof link - 1, out, sizeof out));
  EXPECT_STREQ(out, "zorvi://msg/1001");
  // `out` still holds the link from the call before, so the empty string shows that a refusal also
  // clears the output.
  EXPECT_FALSE(take_handover(2, link, sizeof link - 1, out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(take_handover(1, nullptr, 20, out, sizeof out));
  EXPECT_STREQ(out, "");

  // No terminator in the data: only the count given is read (ASan watches).
  char* unterminated = new char[5];
  // With a count of 4 the X lies just past the permitted bytes: reading one too many would give
  // "showX".
  memcpy(unterminated, "showX", 5);
  EXPECT_TRUE(take_handover(1, unterminated, 4, out, sizeof out));
  EXPECT_STREQ(out, "show");
  delete[] unterminated;

  // A count far beyond the data's own zero still stops at the zero...
  EXPECT_TRUE(take_handover(1, "show", 5, out, sizeof out));
  EXPECT_STREQ(out, "show");
  // ...and a long command line is cut to 299 bytes.
  std::string long_link = "zorvi://msg/" + std::string(400, '7');
  // The link is 12 + 400 = 412 bytes; the 300-byte buffer keeps 299 and the terminator.
  EXPECT_TRUE(take_handover(1, long_link.data(), (uint32_t)long_link.size(), out, sizeof out));
  EXPECT_EQ(strlen(out), 299u);
  // A count of zero with a valid pointer is accepted and gives an empty text, unlike the null
  // pointer above, which is refused.
  EXPECT_TRUE(take_handover(1, link, 0, out, sizeof out));
  EXPECT_STREQ(out, "");
}

}  // namespace
