// The dispatcher over the real session, roster and conversation modules:
// lines go in through dispatch_line, and the tests read what the modules
// did, what reached the recording doubles of the windows, and what was sent
// back (through the capture of pending.h).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "chat/conversation.h"
#include "chat/history_file.h"
#include "contacts/roster.h"
#include "doubles/messaging_seams_double.h"
#include "doubles/session_seams_double.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "mainwindow/auto_away.h"
#include "protocol/commands.h"
#include "protocol/dispatcher.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "notify/toast_seam.h"
#include "protocol/session.h"
#include "sent_lines.h"
#include "unit/app/temp_folder.h"

namespace {

// Both numbers also stand as literals in the lines below, such as "INFO\tt2\t10001" and
// "READ\t555", so they cannot be changed here alone.
const int32_t OwnUin = 10001;
const int32_t Peer = 555;

// Filled by a plain callback, which has no access to the fixture; SetUp empties it for each test.
std::vector<std::string> system_lines;
void record_system_line(int32_t, const char* text) { system_lines.emplace_back(text); }
// The callbacks are set by position and only the last is used. A member added to
// ConversationObserver before it would shift this list.
const ConversationObserver recorder = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, record_system_line};

// Passes the length along, so a line may contain a zero byte, as one of the hostile lines does.
void feed(const std::string& line) { dispatch_line(line.data(), static_cast<int>(line.size())); }

// The modules under test keep their state in globals, so SetUp resets each of them and then puts
// the session straight into the signed-in state without a handshake. After it the tag counter is
// fresh: the first request of a test is t1, the next t2.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Most expected texts are English. Setting it here also undoes the change made by the Russian
    // test.
    english = true;
    clock_drive(1000000, 1700000000);
    reset_protocol();
    reset_session();
    reset_roster();
    reset_conversations();
    reset_messaging_seam_doubles();
    reset_session_seam_doubles();
    // Has to happen before a conversation is opened, so that its history goes into the temporary
    // folder.
    text_copy(app_paths.data_folder, data.path(), sizeof app_paths.data_folder);
    session.state = Online;
    session.own_uin = OwnUin;
    session.own_status = 0;
    system_lines.clear();
    set_conversation_observer(&recorder);
  }
  void TearDown() override {
    // The temporary folder is a member and outlives TearDown, so it still exists while the
    // conversations are closed.
    reset_conversations();
    reset_roster();
    reset_session();
    protocol_capture_sent(nullptr);
    clock_release();
  }

  TempFolder data;  // history files of the conversations land here
  // A tagged request of the given kind in the table; returns its tag field.
  std::string ask(int32_t kind, int32_t arg1 = 0, int32_t arg2 = 0) {
    // The command name does not matter here, since only the table entry is wanted. The captured
    // line is dropped, so that sent.lines later holds just what the dispatcher itself sent.
    OutgoingLine line;
    begin_line(&line, "X", true);
    send_request(&line, kind, arg1, arg2);
    sent.lines.clear();
    return "t" + std::to_string(line.tag);
  }
  // Sends through the conversation module, so that the pending entry points at a real message. The
  // captured line is removed but its tag is used up, which is why the tests can name t1, t2 and so
  // on.
  Conversation* peer_with_pending_message(const char* text) {
    Conversation* c = get_conversation(Peer);
    send_conversation_text(c, text);
    sent.lines.clear();
    return c;
  }
  // Searches from the end for the last message of one direction, 'o' for sent and 'i' for
  // received; null when there is none.
  static Message* newest(Conversation* c, char direction) {
    for (int i = c->messages.count - 1; i >= 0; i--)
      if (c->messages.items[i]->direction == direction) return c->messages.items[i];
    return nullptr;
  }
};

// ---- ERR answers ------------------------------------------------------------------

TEST_F(DispatcherTest, ErrAnswersShowTheRuleOfTheirKind) {
  struct Case { int32_t kind; const char* fields; const char* text; };  // text null: no toast
  // For code 429 the waiting time is the number found in the text: "15" and "wait 20 s" give 15
  // and 20, and an empty text gives 30. An answer without any fields counts as code 0 with an
  // empty text, hence "0 ". For KIND_INFO_CONTACT the server's text is left out, and a refused
  // KIND_CADD uses a wording of its own. Kinds with a null text fail silently.
  const Case cases[] = {
      {KIND_CDEL, "\t409\tBob", "Already there: Bob"},
      {KIND_CDEL, u8"\t409\tВася", "Already there: Вася"},  // shown in the display code page
      {KIND_CMOVE, "\t403\tclosed", "Forbidden: closed"},
      {KIND_GROUPADD, "\t404\twhatever", "No such number."},
      {KIND_CALIAS, "\t429\t15", "Too often. Wait 15 s."},
      {KIND_CALIAS, "\t429\twait 20 s", "Too often. Wait 20 s."},
      {KIND_CALIAS, "\t429\t", "Too often. Wait 30 s."},
      {KIND_LISTSET, "\t500\tboom", "500 boom"},
      {KIND_GROUPREN, "", "0 "},
      {KIND_INFO_CONTACT, "\t403\tsecret", "Forbidden: "},
      {KIND_PROFILE, "\t409\tnick", "Already there: nick"},
      {KIND_CADD, "\t409\texists", "Could not add: exists"},
      {KIND_INFO_OWN, "\t500\tx", nullptr},
      {KIND_AVATAR, "\t404\tx", nullptr},
      {KIND_PING, "\t500\tx", nullptr},
      {KIND_STATUS, "\t403\tx", nullptr},
      {KIND_SEARCH, "\t0\tx", nullptr},
      {KIND_SERVICE_FIRST + 5, "\t500\tx", nullptr},
      {KIND_CHAT_SUB, "\t500\tx", nullptr},
  };
  for (const Case& c : cases) {
    reset_messaging_seam_doubles();
    std::string tag = ask(c.kind, 42);
    feed("ERR\t" + tag + c.fields);
    // The answer uses up its entry whether or not a toast is shown.
    EXPECT_EQ(find_pending(tag.c_str()), nullptr) << c.kind << c.fields;
    if (!c.text) {
      EXPECT_EQ(toast_double.count, 0) << c.kind << c.fields;
      continue;
    }
    ASSERT_EQ(toast_double.count, 1) << c.kind << c.fields;
    EXPECT_STREQ(toast_double.last.title, "Zorvi");
    EXPECT_STREQ(toast_double.last.text, c.text) << c.kind;
    EXPECT_EQ(toast_double.last.icon, ToastIconInfo);
  }
  // A refusal asks for nothing further, not even a roster reload.
  EXPECT_TRUE(sent.lines.empty());
}

TEST_F(DispatcherTest, ErrorTextsInRussian) {
  english = false;
  char text[256];
  format_error_text(409, u8"Вася", text, sizeof text);
  EXPECT_STREQ(text, "Уже есть: Вася");
  // A waiting time of 0 is treated like a missing one and becomes 30.
  format_error_text(429, "0", text, sizeof text);
  EXPECT_STREQ(text, "Слишком часто. Подождите 30 с.");
}

TEST_F(DispatcherTest, UnmatchedErrShowsOnlyTooOften) {
  ask(KIND_CDEL, 7);  // t1 is live; the lines below name other tags
  struct Case { const char* line; bool toast; };
  // Without a matching request only code 429 is shown, and only if its text field is present. The
  // tag may be unknown or empty. The toast uses a general wording, since there is no request to
  // relate it to.
  const Case cases[] = {
      {"ERR\tt77\t429\tx", true},
      {"ERR\tt0\t429\tx", true},  // "t0" answers nothing, not a free entry
      {"ERR\tt77\t429", false},
      {"ERR\tt77\t500\tboom", false},
      {"ERR\t\t429\tx", true},
      {"OK\tt77\t1", false},
      {"OK\tt0", false},
      {"ERR", false},
      {"OK", false},
  };
  for (const Case& c : cases) {
    reset_messaging_seam_doubles();
    feed(c.line);
    EXPECT_EQ(toast_double.count, c.toast ? 1 : 0) << c.line;
    if (c.toast) {
      EXPECT_STREQ(toast_double.last.text, "Too often. Wait a little.");
    }
  }
  // None of these lines may use up the live request t1.
  EXPECT_NE(find_pending("t1"), nullptr);
}

TEST_F(DispatcherTest, AnswerToAnEvictedRequestIsIgnored) {
  std::string first = ask(KIND_CDEL, 1);
  // Makes the first request older than the others, so that it is clearly the one to give way.
  clock_advance(10);
  // Starts at 1 because the first request already holds a place; the loop fills the remaining 255
  // of 256.
  for (int i = 1; i < PENDING_CAPACITY; i++) ask(KIND_CDEL, 1 + i);
  clock_advance(10);
  ask(KIND_BUZZ, Peer);  // the 257th takes the place of the first
  feed("ERR\t" + first + "\t409\tgone");
  EXPECT_EQ(toast_double.count, 0);
  // The second request must have survived, which shows that only the oldest entry was given up.
  feed("ERR\tt2\t409\tkept");
  ASSERT_EQ(toast_double.count, 1);
  EXPECT_STREQ(toast_double.last.text, "Already there: kept");
}

// ---- OK answers ---------------------------------------------------------------------

TEST_F(DispatcherTest, OkAnswersWithToastsAndFollowUps) {
  struct Case {
    int32_t kind;
    const char* fields;
    const char* title;  // null: no toast
    const char* text;
    int icon;
    const char* follow_up;  // the line sent next, null: none
    int32_t follow_kind;
  };
  // Changes to contacts, groups or lists make the client load the roster again, and a saved
  // profile makes it ask for its own data. Adding a contact shows a toast only when the answer
  // says "wait"; with "ok" or no field just the reload follows. For the remaining kinds the entry
  // is removed and nothing else is expected.
  const Case cases[] = {
      {KIND_PROFILE, "", "Profile", "Changes saved.", ToastIconInfo, "INFO\tt2\t10001", KIND_INFO_OWN},
      {KIND_AUTHREQ, "", "Request sent", "Authorization request sent.", 10, nullptr, 0},
      {KIND_PASSWD, "", "Password", "Password changed.", ToastIconInfo, nullptr, 0},
      {KIND_REPORT, "", "Report", "The report has been sent to the administrators.", ToastIconInfo, nullptr, 0},
      {KIND_CADD, "\twait", "Request sent", "Contact added. Waiting for authorization.", 10, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_CADD, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_CADD, "\tok", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_CDEL, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_CMOVE, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_CALIAS, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_GROUPADD, "\t7", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_GROUPREN, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_GROUPDEL, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_LISTSET, "", nullptr, nullptr, 0, "ROSTER\tt2", KIND_ROSTER_RELOAD},
      {KIND_STATUS, "", nullptr, nullptr, 0, nullptr, 0},
      {KIND_AUTHREPLY, "", nullptr, nullptr, 0, nullptr, 0},
      {KIND_HISTDEL, "", nullptr, nullptr, 0, nullptr, 0},
      {KIND_SEARCH, "\t3", nullptr, nullptr, 0, nullptr, 0},
      {KIND_ELSEWHERE, "", nullptr, nullptr, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh counter, so the request is t1 and a follow-up must be t2.
    reset_protocol();
    reset_messaging_seam_doubles();
    std::string tag = ask(c.kind, 99);
    ASSERT_EQ(tag, "t1");
    feed("OK\t" + tag + c.fields);
    EXPECT_EQ(find_pending("t1"), nullptr) << c.kind;
    if (c.title) {
      ASSERT_EQ(toast_double.count, 1) << c.kind;
      EXPECT_STREQ(toast_double.last.title, c.title);
      EXPECT_STREQ(toast_double.last.text, c.text);
      EXPECT_EQ(toast_double.last.icon, c.icon);
    } else {
      EXPECT_EQ(toast_double.count, 0) << c.kind;
    }
    if (c.follow_up) {
      ASSERT_EQ(sent.lines.size(), 1u) << c.kind;
      EXPECT_EQ(sent.lines[0], c.follow_up);
      // The follow-up is itself a tagged request, so it has to be in the table under its own kind
      // for its answer to be understood.
      const PendingRequest* entry = find_pending("t2");
      ASSERT_NE(entry, nullptr) << c.kind;
      EXPECT_EQ(entry->kind, c.follow_kind);
    } else {
      EXPECT_TRUE(sent.lines.empty()) << c.kind;
    }
  }
}

TEST_F(DispatcherTest, MessageAcceptedOnceAndRefusedWithItsReason) {
  Conversation* c = peer_with_pending_message("hello");
  Message* m = newest(c, 'o');
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->state, StatePending);
  // The server's id and time replace the local ones, and the message moves from pending to sent.
  feed("OK\tt1\t9001\t1699999900");
  EXPECT_EQ(m->id, 9001);
  EXPECT_EQ(m->state, StateSent);
  EXPECT_EQ(m->time, 1699999900u);
  feed("OK\tt1\t9999\t1699999950");  // the entry is gone: a repeat changes nothing
  EXPECT_EQ(m->id, 9001);
  EXPECT_EQ(m->time, 1699999900u);

  peer_with_pending_message("second");
  Message* refused = newest(c, 'o');
  // This is the second message's tag. The reason appears as a system line in the conversation, so
  // no toast is expected.
  feed("ERR\tt2\t403\tblocked");
  EXPECT_EQ(refused->state, StateRefused);
  ASSERT_FALSE(system_lines.empty());
  EXPECT_EQ(system_lines.back(), "Message not delivered: blocked");
  EXPECT_EQ(toast_double.count, 0);

  peer_with_pending_message("third");
  Message* bare = newest(c, 'o');
  feed("OK\tt3");  // neither id nor time
  // Even a bare OK counts as accepted; the id then stays 0.
  EXPECT_EQ(bare->state, StateSent);
  EXPECT_EQ(bare->id, 0);
}

TEST_F(DispatcherTest, WakeUpResultsBecomeSystemLines) {
  struct Case { const char* answer; const char* line; };
  // The codes 403, 409 and 429 have fixed sentences that ignore the server's text. Another code,
  // here 500, shows that text after the colon.
  const Case cases[] = {
      {"OK\tt1", "You woke up your contact"},
      {"ERR\tt1\t403\tx", "The contact has turned off \"Wake up\""},
      {"ERR\tt1\t409\tx", "The contact is offline - cannot wake them up"},
      {"ERR\tt1\t429\tx", "You can wake someone up once in 15 seconds at most"},
      {"ERR\tt1\t500\tbroken", "Could not wake up: broken"},
  };
  for (const Case& c : cases) {
    // Makes every wake-up request t1, the tag that the answers in the table name.
    reset_protocol();
    system_lines.clear();
    send_buzz(Peer);
    feed(c.answer);
    ASSERT_EQ(system_lines.size(), 1u) << c.answer;
    EXPECT_EQ(system_lines[0], c.line);
  }
  EXPECT_EQ(toast_double.count, 0);
}

TEST_F(DispatcherTest, HistoryLinesBelongToTheirRequest) {
  Conversation* c = get_conversation(Peer);
  request_history(Peer, 0, 20);  // t1
  ask(KIND_BUZZ, Peer);          // t2: not a history request
  // A history line is taken only if its tag belongs to a history request and it has at least eight
  // fields, the name included. The direction comes from the two numbers: 502 was sent by the user,
  // 501 by the peer. The four and five hundreds that must be missing each break one of these
  // rules.
  feed("HM\tt1\t501\t555\t10001\t1700000001\t\tfirst");
  feed("HM\tt1\t502\t10001\t555\t1700000002\t\tsecond\\ttabbed");
  feed("HM\tt1\t503\t555\t10001\t1700000003\t");  // seven fields: too few
  feed("HM\tt2\t504\t555\t10001\t1700000004\t\tinjected");
  feed("HM\tt9\t505\t555\t10001\t1700000005\t\tunknown tag");
  ASSERT_NE(find_pending("t1"), nullptr);  // data lines leave the entry in place
  EXPECT_TRUE(message_list_contains(&c->messages, 501));
  EXPECT_TRUE(message_list_contains(&c->messages, 502));
  EXPECT_FALSE(message_list_contains(&c->messages, 503));
  EXPECT_FALSE(message_list_contains(&c->messages, 504));
  EXPECT_FALSE(message_list_contains(&c->messages, 505));
  for (int i = 0; i < c->messages.count; i++)
    if (c->messages.items[i]->id == 502) {
      EXPECT_STREQ(c->messages.items[i]->text, "second\ttabbed");
    }
  // Cleared first, so the true below can only come from the closing OK.
  c->more_history = false;
  feed("OK\tt1\t2\t1");
  EXPECT_TRUE(c->more_history);
  EXPECT_EQ(find_pending("t1"), nullptr);
  // Gets tag t3, as t1 and t2 were used above. Its refusal turns more_history off without a toast.
  request_history(Peer, 501, 30);
  feed("ERR\tt3\t500\tx");
  EXPECT_FALSE(c->more_history);
  EXPECT_EQ(toast_double.count, 0);
}

// ---- Roster answers --------------------------------------------------------------------

TEST_F(DispatcherTest, RosterAnswerFillsTheListOnItsOk) {
  begin_roster_reload(RosterReload);  // t1
  ASSERT_EQ(sent.lines, (std::vector<std::string>{"ROSTER\tt1"}));
  // A live request of another kind. Its tag is valid, yet roster lines that carry it must not get
  // into the list.
  std::string other = ask(KIND_MSG, 1, Peer);  // t2
  feed("GROUP\tt1\t5\tFriends");                // four fields: ignored
  feed("GROUP\tt1\t6\tWork\t2");
  feed("CONTACT\tt1\t777\t6\tAl\tNick\taway\tlunch");
  feed("CONTACT\tt1\t778\t6\tShort\tNick\taway");  // seven fields: too few for the tagged form
  feed("CONTACT\t" + other + "\t779\t6\tX\tY\tonline\t");
  feed("GROUP\t" + other + "\t9\tForged\t1");
  ASSERT_NE(find_pending("t1"), nullptr);
  // The lines sent under t1 take effect with this answer: group 6 and contact 777 exist, while the
  // short and the foreign ones do not.
  feed("OK\tt1");
  EXPECT_EQ(find_pending("t1"), nullptr);
  EXPECT_EQ(find_group(5), nullptr);
  ASSERT_NE(find_group(6), nullptr);
  EXPECT_EQ(find_group(9), nullptr);
  Contact* al = find_contact(777);
  ASSERT_NE(al, nullptr);
  EXPECT_EQ(al->membership, InList);
  EXPECT_EQ(al->status, StatusAway);
  EXPECT_STREQ(al->status_text, "lunch");
  EXPECT_EQ(find_contact(778), nullptr);
  EXPECT_EQ(find_contact(779), nullptr);

  // A refused reload leaves the list as it was and says why.
  sent.lines.clear();
  // The partial answer does not mention 777. As the reload ends in an error, that contact must
  // still keep its place in the list.
  begin_roster_reload(RosterReload);  // t3
  feed("CONTACT\tt3\t780\t6\tNew\tOne\tonline\t");
  feed("ERR\tt3\t500\tbusy");
  ASSERT_NE(find_contact(777), nullptr);
  EXPECT_EQ(find_contact(777)->membership, InList);
  ASSERT_EQ(toast_double.count, 1);
  EXPECT_STREQ(toast_double.last.text, "500 busy");
}

TEST_F(DispatcherTest, RosterEventsChangeContacts) {
  // Without a tag the line is an event that takes effect at once, with no OK to wait for. It has
  // one field less than the tagged form.
  feed("CONTACT\t777\t0\tAl\tNick\tonline\t");  // untagged form, seven fields
  Contact* al = find_contact(777);
  ASSERT_NE(al, nullptr);
  EXPECT_EQ(al->membership, InList);
  feed("STATUS\t777");  // too short
  EXPECT_EQ(al->status, StatusOnline);
  feed("STATUS\t777\tdnd\tbusy");
  EXPECT_EQ(al->status, StatusDnd);
  EXPECT_STREQ(al->status_text, "busy");
  // A status without a text field clears the old text, so "busy" must not remain.
  feed("STATUS\t777\tna");
  EXPECT_EQ(al->status, StatusNA);
  EXPECT_STREQ(al->status_text, "");
  feed("STATUS\t888\taway");  // not in the roster
  EXPECT_EQ(find_contact(888), nullptr);
  feed("CONTACT\t779\t0\tAl\tNick");  // too short
  EXPECT_EQ(find_contact(779), nullptr);
  feed("CONTACTDEL\t777");
  EXPECT_EQ(find_contact(777), nullptr);
}

// ---- Own data -------------------------------------------------------------------------

TEST_F(DispatcherTest, OwnInfoSetsNickAndAsksForANewPicture) {
  std::string tag = ask(KIND_INFO_OWN, OwnUin);
  // Fields are found by their key and not by position, and one that is not needed, like city, does
  // no harm. The picture hash differs from the empty one after the reset, so the picture is asked
  // for.
  feed("OK\t" + tag + "\tcity=Omsk\tnick=Bob\tavatar=abc123");
  EXPECT_STREQ(session.own_nick, "Bob");
  EXPECT_STREQ(session.own_avatar_hash, "abc123");
  ASSERT_EQ(sent.lines.size(), 1u);
  EXPECT_EQ(sent.lines[0], "AVATAR\tt2\t10001");
  EXPECT_EQ(find_pending("t2")->kind, KIND_AVATAR);
  EXPECT_EQ(find_pending("t2")->arg1, OwnUin);

  sent.lines.clear();
  tag = ask(KIND_INFO_OWN, OwnUin);
  feed("OK\t" + tag + "\tavatar=abc123");  // the same picture: nothing to fetch
  EXPECT_TRUE(sent.lines.empty());
  tag = ask(KIND_INFO_OWN, OwnUin);
  // An empty hash means that there is no picture: the stored hash is cleared and nothing is
  // fetched.
  feed("OK\t" + tag + "\tavatar=");
  EXPECT_STREQ(session.own_avatar_hash, "");
  EXPECT_TRUE(sent.lines.empty());
  tag = ask(KIND_INFO_OWN, OwnUin);
  // Of these 19 characters only the first 15 are kept.
  feed("OK\t" + tag + "\tavatar=0123456789abcdefXYZ");
  EXPECT_STREQ(session.own_avatar_hash, "0123456789abcde");

  sent.lines.clear();
  tag = ask(KIND_AVATARSET);
  // This answer carries the bare hash, without a key in front.
  feed("OK\t" + tag + "\tfresh1");
  EXPECT_STREQ(session.own_avatar_hash, "fresh1");
  ASSERT_EQ(sent.lines.size(), 1u);
  // Only the start is compared, because the tag number depends on how many requests came before.
  EXPECT_EQ(sent.lines[0].rfind("AVATAR\t", 0), 0u);
  sent.lines.clear();
  tag = ask(KIND_AVATARSET);
  feed("OK\t" + tag);
  EXPECT_STREQ(session.own_avatar_hash, "");
  EXPECT_TRUE(sent.lines.empty());
}

TEST_F(DispatcherTest, ProfileAnswersNameTheStrangerWhoWrote) {
  // The unknown sender leads to two lines, the profile request first.
  feed("MSG\t1001\t556\t1700000050\t\thi");  // nobody in the list, no nick: asked about
  ASSERT_EQ(sent.lines.size(), 2u);
  EXPECT_EQ(sent.lines[0], "INFO\tt1\t556");
  ASSERT_NE(find_pending("t1"), nullptr);
  EXPECT_EQ(find_pending("t1")->kind, KIND_INFO_CONTACT);
  sent.lines.clear();
  feed(u8"OK\tt1\tcity=Omsk\tnick=Вася\tavatar=pic1");
  // The sender is known to the roster module from here on, which is where the nick and the picture
  // hash are kept.
  Contact* stranger = find_contact(556);
  ASSERT_NE(stranger, nullptr);
  EXPECT_STREQ(stranger->nick, u8"Вася");
  EXPECT_STREQ(stranger->avatar_hash, "pic1");
  // No cached picture for the new hash: it is asked for.
  EXPECT_EQ(sent.lines, (std::vector<std::string>{"AVATAR\tt2\t556"}));

  // The profile window's own request feeds the roster the same way.
  std::string tag = ask(KIND_INFO_PROFILE, 556);
  // Carries no avatar field; only the nick has to change.
  feed("OK\t" + tag + "\tnick=Vasya");
  EXPECT_STREQ(stranger->nick, "Vasya");
}

TEST_F(DispatcherTest, OwnStatusFromTheServer) {
  int titles = title_double.updates;
  reset_auto_away();
  // The auto-away state is set by hand, as if the idle timer had already acted. A status from the
  // server must end it.
  auto_away.stage = 1;  // auto-away had set away, and would restore on input
  auto_away.applied_status = StatusAway;
  text_copy(auto_away.applied_text, u8"на обеде", sizeof auto_away.applied_text);
  feed(u8"MYSTATUS\taway\tна обеде");
  EXPECT_FALSE(auto_away_active());
  EXPECT_EQ(session.own_status, StatusAway);
  EXPECT_STREQ(session.status_text, u8"на обеде");
  EXPECT_GT(title_double.updates, titles);
  // The word is refused but the text is still taken over: with no third field it becomes empty.
  feed("MYSTATUS\toffline");  // signed in means 0-6: the status stays
  EXPECT_EQ(session.own_status, StatusAway);
  EXPECT_STREQ(session.status_text, "");
  feed("MYSTATUS\tdnd");
  EXPECT_EQ(session.own_status, StatusDnd);
  feed("MYSTATUS");
  EXPECT_EQ(session.own_status, StatusDnd);
}

TEST_F(DispatcherTest, PongAndPingAnswersClearTheOutstandingPing) {
  std::string tag = ask(KIND_PING);
  // Set by hand to the number in the tag, because ask() fills the table but not the session.
  session.ping_tag = 1;
  feed("PONG\t" + tag);
  EXPECT_EQ(session.ping_tag, 0);
  EXPECT_EQ(find_pending(tag.c_str()), nullptr);
  tag = ask(KIND_PING);
  // The counter has moved on, so the second request is t2. An OK has to work here just like a
  // PONG.
  session.ping_tag = 2;
  feed("OK\t" + tag);
  EXPECT_EQ(session.ping_tag, 0);
  session.ping_tag = 3;
  feed("PONG");  // no tag at all still answers the ping
  EXPECT_EQ(session.ping_tag, 0);
}

// ---- Events ---------------------------------------------------------------------------

TEST_F(DispatcherTest, IncomingMessagesAreStoredAndAcknowledged) {
  feed("CONTACT\t555\t0\tPeer\tNick\tonline\t");  // a known name: no profile request
  // The escapes are undone before storing: \t becomes a tab, \n a line break and a double
  // backslash a single one.
  feed(u8"MSG\t1001\t555\t1700000050\t\tПривет\\tмир\\n\\\\");
  Conversation* c = find_conversation(Peer);
  ASSERT_NE(c, nullptr);
  Message* m = newest(c, 'i');
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->id, 1001);
  EXPECT_STREQ(m->text, u8"Привет\tмир\n\\");
  EXPECT_EQ(sent.lines, (std::vector<std::string>{"ACK\t0\t1001"}));

  feed(u8"MSG\t1001\t555\t1700000050\t\tПривет\\tмир\\n\\\\");  // a repeat: acknowledged again, stored once
  EXPECT_EQ(sent.lines.size(), 2u);
  int copies = 0;
  for (int i = 0; i < c->messages.count; i++) copies += c->messages.items[i]->id == 1001;
  EXPECT_EQ(copies, 1);

  sent.lines.clear();
  // An id of 0 names nothing that could be acknowledged, so the message is stored and sent.lines
  // stays empty.
  feed("MSG\t0\t555\t1700000060\t\tno id");  // delivered, never acknowledged
  EXPECT_STREQ(newest(c, 'i')->text, "no id");
  feed("MSG\t1002\t555\t1700000070\t");  // five fields: ignored
  feed("MSG\t1003\t2\t1700000080\tc\tchat line\t9\tname");  // general chat: not handled here
  EXPECT_TRUE(sent.lines.empty());
  EXPECT_EQ(find_conversation(GeneralChatUin), nullptr);
}

TEST_F(DispatcherTest, DeliveryNoticesRaiseTheState) {
  Conversation* c = peer_with_pending_message("ping");
  // The message needs its server id first, since the notices below refer to 9001.
  feed("OK\tt1\t9001\t1699999900");
  Message* m = newest(c, 'o');
  ASSERT_EQ(m->id, 9001);
  feed("DELIVERED");
  EXPECT_EQ(m->state, StateSent);
  feed("DELIVERED\t9001");
  EXPECT_EQ(m->state, StateDelivered);
  // Without the id up to which the peer has read, the notice changes nothing.
  feed("READ\t555");
  EXPECT_EQ(m->state, StateDelivered);
  feed("READ\t555\t9001");
  EXPECT_EQ(m->state, StateRead);
  // A message that the user sent from another device joins the conversation as an outgoing one,
  // already with its server id.
  feed("SENT\t9100\t555\t1700000200\tfrom the phone");
  Message* elsewhere = newest(c, 'o');
  EXPECT_EQ(elsewhere->id, 9100);
  EXPECT_STREQ(elsewhere->text, "from the phone");
}

TEST_F(DispatcherTest, TypingAndWakeUps) {
  feed("CONTACT\t555\t0\tPeer\tNick\tonline\t");
  Contact* peer = find_contact(Peer);
  ASSERT_NE(peer, nullptr);
  feed("TYPING\t555\t1");
  EXPECT_NE(peer->typing_until, 0u);
  // Without the on/off field the line is ignored, so the typing mark stays. Only the explicit 0
  // clears it.
  feed("TYPING\t555");
  EXPECT_NE(peer->typing_until, 0u);
  feed("TYPING\t555\t0");
  EXPECT_EQ(peer->typing_until, 0u);
  feed("BUZZ\t555");
  ASSERT_FALSE(system_lines.empty());
  // The name shown is the contact's alias "Peer", not the nick "Nick".
  EXPECT_EQ(system_lines.back(), "*** Peer is waking you up! ***");
}

TEST_F(DispatcherTest, NoticesAndServerOrderedEnds) {
  feed("NOTICE\ttoday the server restarts");  // starts with "t" yet is no tag
  ASSERT_EQ(toast_double.count, 1);
  EXPECT_STREQ(toast_double.last.title, "Server message");
  EXPECT_STREQ(toast_double.last.text, "today the server restarts");
  feed(u8"NOTICE\tРабота");
  EXPECT_STREQ(toast_double.last.text, "Работа");
  // With no text field there is no toast, so the count stays at 2.
  feed("NOTICE");
  EXPECT_EQ(toast_double.count, 2);

  // Neither a bare BYE nor an unknown reason ends the session; "kicked" does, and it also sets
  // user_stopped.
  feed("BYE");
  feed("BYE\tsomething else");
  EXPECT_EQ(session.state, Online);
  EXPECT_FALSE(session.user_stopped);
  feed("BYE\tkicked");
  EXPECT_EQ(session.state, Offline);
  EXPECT_TRUE(session.user_stopped);
  EXPECT_STREQ(signin_window_double.message, "The administrator disconnected you.");
}

TEST_F(DispatcherTest, HandshakeLinesReachTheSession) {
  // Puts the session back to the point where the server's greeting is awaited, with credentials
  // ready to send.
  session.state = Handshake;
  text_copy(session.login, "10001", sizeof session.login);
  text_copy(session.password, "secret", sizeof session.password);
  feed("HELLO\t1\t2");
  ASSERT_EQ(sent.lines.size(), 2u);
  // The language line goes out untagged and before the login. Its value follows the english flag
  // set in SetUp.
  EXPECT_EQ(sent.lines[0], "LANG\t0\ten");
  EXPECT_EQ(sent.lines[1].rfind("LOGIN\tt1\t10001\tsecret\t", 0), 0u);
  feed(u8"MOTD\tДобро пожаловать");
  EXPECT_STREQ(session.motd, u8"Добро пожаловать");
  // Without a text field the earlier message stays.
  feed("MOTD");
  EXPECT_STREQ(session.motd, u8"Добро пожаловать");
}

TEST_F(DispatcherTest, RegistrationConnectionLinesAreNotDispatched) {
  // In this mode the dispatcher passes over lines that would otherwise raise a toast or store and
  // acknowledge a message.
  session.registration_mode = true;
  feed("NOTICE\thello");
  feed("MSG\t1001\t555\t1700000050\t\ttext");
  EXPECT_EQ(toast_double.count, 0);
  EXPECT_TRUE(sent.lines.empty());
  EXPECT_EQ(find_conversation(Peer), nullptr);
}

// ---- Bad input ----------------------------------------------------------------------------

TEST_F(DispatcherTest, HostileLinesNeverBreakAnything) {
  std::string thousand = "MSG";
  // Gives one line of 1001 fields, far more than a normal message carries.
  for (int i = 0; i < 1000; i++) thousand += "\t" + std::to_string(i);
  std::string huge_text = "NOTICE\t" + std::string(40000, 'x');
  // A long run of escapes: 39000 backslashes are 19500 escaped pairs.
  std::string huge_escapes = "MSG\t7\t555\t1\t\t" + std::string(39000, '\\');
  // Empty and missing fields, negative and oversized numbers, and broken or cut-off UTF-8. The
  // string with the explicit length 16 keeps its zero byte and the text behind it, which a plain
  // literal would lose.
  const std::string lines[] = {
      "", "\t", "\t\t\t", "\t\t\t\t\t\t\t\t\t\t", "OK", "ERR", "PONG", "OK\t", "ERR\tt1", "ERR\tt\t429\t",
      "HM\tt1", "CONTACT\tt1", "GROUP\tt1\t\t\t", "MSG\t\xff\xfe", "STATUS\t-5\taway", "BUZZ\t0",
      "READ\t-1\t-1", "DELIVERED\t-7", "TYPING\t0\t1", "CONTACTDEL\t0", "CONTACTDEL\t-3",
      "MSG\t99999999999\t-2147483648\t-1\t\xc3\x28\t\xe2\x82", "NOTICE\t\xf0\x9f\x98", "HELLO",
      "MYSTATUS\t\xff", "SENT\t1\t0\t0\t", "BYE\t\x01", std::string("MSG\t1\t555\0hidden", 16),
      thousand, huge_text, huge_escapes,
  };
  // Goes through the session states from first to last, relying on their values being consecutive.
  for (int state = Offline; state <= RetryWait; state++) {
    for (const std::string& line : lines) {
      // Set again for every line, because a line may itself change the state.
      session.state = static_cast<SessionState>(state);
      ask(KIND_CDEL, 1);  // something for the tags to find
      feed(line);
    }
  }
  // Numbers of zero or below must not have created a contact or a conversation along the way.
  EXPECT_EQ(find_contact(0), nullptr);
  EXPECT_EQ(find_conversation(0), nullptr);
  // Written as a subtraction because 2147483648 does not fit into an int; the value is the sender
  // number used in one of the lines.
  EXPECT_EQ(find_conversation(-2147483647 - 1), nullptr);
}

}  // namespace
