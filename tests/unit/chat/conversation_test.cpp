/*
 * Feeds server lines and user actions into the conversation code, then checks the lines sent out,
 * the message list, the history file and the doubles for windows, toasts, sounds and tray.
 * Incoming traffic enters through server() and the dispatcher; outgoing traffic starts in send()
 * and is read back from the captured lines. A reply finds its request by the sequence that
 * tag_of() takes from the sent line. The steps of a test share the session, the conversations and
 * the captured lines, and send() empties those lines, so a tag needed later must be taken before
 * the next send.
 */
#include <string>
#include <vector>

#include "chat/conversation.h"
#include "net/transport.h"
#include "protocol/dispatcher.h"
#include "unit/chat/messaging_fixture.h"

namespace {

// The tests also spell this number out as 555 in server lines, expected lines and file names, so
// changing it here alone breaks them.
const int32_t Peer = 555;

// The line goes in by pointer and length, without a line end.
void server(const std::string& line) { dispatch_line(line.data(), static_cast<int>(line.size())); }

// Returns the second field, the sequence a reply has to repeat: "MSG\t7\t555\thello" gives "7".
// With no second tab the length comes out huge and substr stops at the end of the line.
std::string tag_of(const std::string& line) {
  size_t a = line.find('\t') + 1;
  return line.substr(a, line.find('\t', a) - a);
}

class ConversationTest : public MessagingTest {
 protected:
  // Returns the last line of the history file with its newline. The search starts at the
  // second-last byte, because the last byte is the newline that ends the line wanted. A file of
  // one line has no earlier newline and comes back whole, and so does an empty one.
  std::string last_history_line() {
    std::string text = history_text(Peer);
    size_t cut = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return cut == std::string::npos ? text : text.substr(cut + 1);
  }
  // Sends a text from the conversation with Peer and returns the MSG lines it produced.
  std::vector<std::string> send(const char* text) {
    // Emptied first, so the result holds just this text's lines. Lines of other kinds captured
    // earlier, such as HIST or TYPING, are gone after this too.
    captured().lines.clear();
    send_conversation_text(get_conversation(Peer), text);
    return sent_with("MSG");
  }
  // Gives the last item in list order, or null when there is no conversation or it is empty.
  // System lines are items as well, so after an error this is the explanation and not the message
  // it is about.
  Message* newest(int32_t uin = Peer) {
    Conversation* c = find_conversation(uin);
    return c && c->messages.count ? c->messages.items[c->messages.count - 1] : nullptr;
  }
};

// ---- Clean-up and splitting -------------------------------------------------------

TEST(OutgoingText, CleanUpRemovesCarriageReturnsTrailingBlanksAndLeadingNewlines) {
  const std::pair<const char*, const char*> cases[] = {
      {"\n\nhello  \n", "hello"},
      {"  indented\r\n", "  indented"},
      {"a\r\nb", "a\nb"},
      {"\n  x\n \n", "  x"},  // leading spaces are kept
      {"\n\n\n", ""},
      {"", ""},
  };
  // Blanks at the end go in any mix, as in "\n \n", but at the start only newlines do, because
  // leading spaces may be indentation. A text of nothing but newlines ends up empty.
  for (auto [given, cleaned] : cases) {
    char out[64];
    clean_outgoing_text(given, out, sizeof out);
    EXPECT_STREQ(out, cleaned) << '"' << given << '"';
  }
}

// Each chunk takes up to 2000 bytes. If a blank lies at offset 1501 to 2000, the chunk ends before
// the last such blank and the next one starts after it, so the blank is in neither. Without one
// the cut falls at exactly 2000 and no byte is lost.
TEST(OutgoingText, LongTextsSplitAtTheLastBlankBetween2000And1501) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int>> chunks;  // (start, length)
  };
  std::string words;  // "aaaa " repeated: a space at every fifth byte
  while (words.size() < 4600) words += "aaaa ";
  words.resize(4600);
  // The newline at 1700 is in range: the first chunk is bytes 0 to 1699, the second starts at 1701
  // and has 2500 - 1701 = 799 bytes. The space at 1400 below is too early, so that text is cut at
  // 2000.
  std::string late_gap(2500, 'x');
  late_gap[1700] = '\n';
  std::string early_gap(2500, 'x');
  early_gap[1400] = ' ';
  const Case cases[] = {
      {"short", "hello", {{0, 5}}},
      {"exactly 2000", std::string(2000, 'x'), {{0, 2000}}},
      {"2500 without blanks", std::string(2500, 'x'), {{0, 2000}, {2000, 500}}},
      // Spaces at 4, 9, ...: the last one at or below 2000 is 1999.
      {"three chunks of words", words, {{0, 1999}, {2000, 1999}, {4000, 600}}},
      {"a newline ends a chunk", late_gap, {{0, 1700}, {1701, 799}}},
      {"a blank before 1501 is not used", early_gap, {{0, 2000}, {2000, 500}}},
  };
  for (const Case& c : cases) {
    int starts[8], lengths[8];
    int n = split_message_text(c.text.data(), static_cast<int>(c.text.size()), starts, lengths, 8);
    std::vector<std::pair<int, int>> got;
    // The second bound keeps the loop inside the arrays should the returned count be larger than
    // their 8 places.
    for (int i = 0; i < n && i < 8; ++i) got.emplace_back(starts[i], lengths[i]);
    EXPECT_EQ(got, c.chunks) << c.name;
  }
}

// ---- Sending and the delivery states ------------------------------------------------

TEST_F(ConversationTest, SendingPutsAPendingMessageInTheListAndAMsgOnTheWire) {
  // The tab inside the text must reach the wire as backslash and t, since a real tab would start a
  // new field.
  std::vector<std::string> lines = send("Привет\tмир");  // typed: Windows-1251
  ASSERT_EQ(lines.size(), 1u);
  // Local text is Windows-1251; the wire carries UTF-8 with the escapes.
  EXPECT_EQ(lines[0].substr(lines[0].find('\t', 4)), "\t555\t" + std::string(u8"Привет") + "\\t" + u8"мир");
  Message* m = newest();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->direction, 'o');
  EXPECT_EQ(m->state, StatePending);
  EXPECT_EQ(m->local_seq, 1u);
  EXPECT_EQ(sounds_played(SoundMessageOut), 1);
  EXPECT_EQ(history_text(Peer), "");  // filed only when the server answers
}

// The refusal shows as a system line (direction 's') in the conversation. The false result tells
// the caller that the text was not taken, which the wording about the input box depends on.
TEST_F(ConversationTest, SendingOfflineKeepsTheTextAndSaysSo) {
  session.state = RetryWait;
  EXPECT_FALSE(send_conversation_text(get_conversation(Peer), "hello"));
  EXPECT_TRUE(sent_with("MSG").empty());
  Message* m = newest();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->direction, 's');
  EXPECT_STREQ(m->text, u8"No connection to the server - the message was not sent. It is still in the input box.");
  EXPECT_EQ(sounds_played(SoundError), 1);
  // Two newlines clean up to an empty text, which is not taken either.
  EXPECT_FALSE(send_conversation_text(get_conversation(Peer), "\n\n"));
}

// The OK carries the sequence, the server's id and the server's time. These replace the local
// values, and local_seq drops to 0, so the message no longer waits for an answer. The file line is
// written at this point with the final id, so it needs no later correction.
TEST_F(ConversationTest, AcceptedTakesTheServerIdAndTimeAndIsFiledOnce) {
  std::vector<std::string> lines = send("hello");
  ASSERT_EQ(lines.size(), 1u);
  std::string ok = "OK\t" + tag_of(lines[0]) + "\t9001\t1700000500";
  server(ok);
  Message* m = newest();
  EXPECT_EQ(m->id, 9001);
  EXPECT_EQ(m->state, StateSent);
  EXPECT_EQ(m->time, 1700000500u);
  EXPECT_EQ(m->local_seq, 0u);
  EXPECT_EQ(history_text(Peer), "M\t9001\to\t1700000500\t\t1\thello\n");
  server(ok);  // the entry was freed: a repeat changes nothing
  EXPECT_EQ(history_text(Peer), "M\t9001\to\t1700000500\t\t1\thello\n");
}

// A refused message never gets a server id, so it is filed with id 0, the local time and state -1.
// The explanation is a system line that follows it in the list and stays out of the file.
TEST_F(ConversationTest, RefusedIsMarkedNotSentFiledAndExplained) {
  std::vector<std::string> lines = send("hello");
  server("ERR\t" + tag_of(lines[0]) + "\t403\t" + u8"Запрещено");
  Conversation* c = find_conversation(Peer);
  // The refused message is second from the end, behind its explanation; without this check a
  // shorter list would be indexed below zero.
  ASSERT_GE(c->messages.count, 2);
  const Message* m = c->messages.items[c->messages.count - 2];
  EXPECT_EQ(m->state, StateRefused);
  EXPECT_EQ(m->local_seq, 0u);
  EXPECT_EQ(history_text(Peer), "M\t0\to\t" + std::to_string(StartUnix) + "\t\t-1\thello\n");
  EXPECT_STREQ(newest()->text, u8"Message not delivered: Запрещено");
  EXPECT_EQ(sounds_played(SoundError), 1);
}

TEST_F(ConversationTest, DeliveredAndReadRaiseStatesAndAppendStateLines) {
  // Each message is confirmed before the next is sent, with ids and times rising together, so list
  // order is id order and the states below can be compared by position.
  for (int id = 48; id <= 51; ++id) {
    std::vector<std::string> lines = send("m");
    server("OK\t" + tag_of(lines[0]) + "\t" + std::to_string(id) + "\t" + std::to_string(StartUnix + id));
  }
  server("DELIVERED\t49");
  server("DELIVERED\t49");  // no second state line
  server("READ\t555\t49");  // marks 48 and 49
  server("READ\t555\t50");  // marks 50, stops at 49 which is read
  Conversation* c = find_conversation(Peer);
  std::vector<int> states;
  for (int i = 0; i < c->messages.count; ++i) states.push_back(c->messages.items[i]->state);
  EXPECT_EQ(states, (std::vector<int>{3, 3, 3, 1}));
  std::string text = history_text(Peer);
  // The three state lines stand directly behind one another: DELIVERED 49, READ 49, READ 50.
  // Message 48 was raised in memory by the first READ but got no line of its own, which is why it
  // reloads as 1 below.
  EXPECT_NE(text.find("S\t49\t2\nS\t49\t3\nS\t50\t3\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("S\t49\t2\nS\t49\t2"), std::string::npos);

  // Reloaded, only the ids the READ lines carried show as read.
  MessageList list{};
  history_load(Peer, &list, 40);
  std::vector<int> reloaded;
  for (int i = 0; i < list.count; ++i) reloaded.push_back(list.items[i]->state);
  EXPECT_EQ(reloaded, (std::vector<int>{1, 3, 3, 1}));
  message_list_free(&list);
}

// The waiting message has no server id yet, so its id is 0. A READ for id 0 must therefore not
// match it, and a READ from 777, with whom there is no conversation, must find nothing to mark.
TEST_F(ConversationTest, RepliesForUnknownSequencesOrIdsChangeNothing) {
  send("hello");
  on_message_accepted(999, Peer, 5, 0);
  on_message_refused(999, Peer, "x");
  on_delivered(12345);
  on_read(Peer, 0);
  on_read(777, 100);
  EXPECT_EQ(newest()->state, StatePending);
  EXPECT_EQ(find_conversation(Peer)->messages.count, 1);
  EXPECT_EQ(history_text(Peer), "");
}

// With the transport not accepting lines, the message goes to refused within send() itself. It is
// filed just like one the server turned down, with id 0 and state -1.
TEST_F(ConversationTest, TheLineNeverLeavingMarksTheMessageNotSent) {
  captured().accept = false;
  send("hello");
  EXPECT_EQ(newest()->state, StateRefused);
  EXPECT_EQ(history_text(Peer), "M\t0\to\t" + std::to_string(StartUnix) + "\t\t-1\thello\n");
}

// All three ways of losing the connection must do the same to a waiting message: file it with id 0
// and state 0, mark it unconfirmed in memory and clear its sequence. The reader in
// history_file_test.cpp turns that 0 back into -2.
TEST_F(ConversationTest, MessagesWaitingWhenTheConnectionEndsAreFiledUnconfirmed) {
  // A lambda without captures converts to a plain function pointer, so each case can carry its own
  // way of ending the connection.
  struct Case { const char* how; void (*end)(); };
  const Case cases[] = {
      {"lost", [] { connection_failed(REASON_CONNECTION_LOST); }},
      {"signed out", [] { sign_out(); }},
      {"ended by the server", [] { server("BYE\tkicked"); }},
  };
  for (const Case& c : cases) {
    reset_conversations();
    // The expected text is the whole file, so lines left by the case before would fail the
    // comparison.
    remove((folder + "/history/" + std::to_string(OwnUin) + "/555.txt").c_str());
    session = Session{};
    session.state = Online;
    session.own_uin = OwnUin;
    std::vector<std::string> confirmed = send("first");
    server("OK\t" + tag_of(confirmed[0]) + "\t9001\t" + std::to_string(StartUnix));
    std::vector<std::string> waiting = send("second");
    ASSERT_EQ(waiting.size(), 1u) << c.how;
    c.end();
    Message* m = newest();
    ASSERT_NE(m, nullptr) << c.how;
    EXPECT_STREQ(m->text, "second") << c.how;
    EXPECT_EQ(m->state, StateUnconfirmed) << c.how;
    EXPECT_EQ(m->local_seq, 0u) << c.how;
    // The text survives a restart; the confirmed one is not filed again.
    std::string t = std::to_string(StartUnix);
    EXPECT_EQ(history_text(Peer), "M\t9001\to\t" + t + "\t\t1\tfirst\nM\t0\to\t" + t + "\t\t0\tsecond\n")
        << c.how;
    // Online again, so the late answer comes in as on a live connection. Its sequence no longer
    // belongs to a message, so m keeps id 0 and stays unconfirmed.
    session.state = Online;
    server("OK\t" + tag_of(waiting[0]) + "\t9002\t" + t);  // a late answer finds nothing to confirm
    EXPECT_EQ(m->id, 0) << c.how;
    EXPECT_EQ(m->state, StateUnconfirmed) << c.how;
  }
}

// SENT reports a message this account sent from another device. It has its id from the start, so
// it is filed as sent right away, and the repeat is recognised by id 700.
TEST_F(ConversationTest, SentElsewhereIsFiledAsSentOnce) {
  server("SENT\t700\t555\t1700000100\tfrom my phone");
  server("SENT\t700\t555\t1700000100\tfrom my phone");
  EXPECT_EQ(find_conversation(Peer)->messages.count, 1);
  EXPECT_EQ(newest()->state, StateSent);
  EXPECT_EQ(history_text(Peer), "M\t700\to\t1700000100\t\t1\tfrom my phone\n");
}

// ---- Receiving ----------------------------------------------------------------------

TEST_F(ConversationTest, AnIncomingMessageIsFiledAcknowledgedAndAnnounced) {
  // The fields after MSG are id, sender, time, flags and text. The file keeps the newline escaped,
  // so one message stays one line, while the toast gets a real line break.
  listed(Peer, u8"Вася");
  server(std::string("MSG\t801\t555\t1700000200\to\t") + u8"Привет\\nкак дела?");
  EXPECT_EQ(history_text(Peer), std::string("M\t801\ti\t1700000200\to\t0\t") + u8"Привет\\nкак дела?\n");
  EXPECT_EQ(sent_with("ACK"), (std::vector<std::string>{"ACK\t0\t801"}));
  // The unread count is kept in three places: the conversation, the contact and the total over all
  // conversations. They have to move together.
  EXPECT_EQ(find_conversation(Peer)->unread, 1);
  EXPECT_EQ(find_contact(Peer)->unread, 1);
  EXPECT_EQ(conversations.total_unread, 1);
  ASSERT_EQ(toast_double.count, 1);
  EXPECT_STREQ(toast_double.last.title, "Вася");  // display code page
  EXPECT_STREQ(toast_double.last.text, "Привет\nкак дела?");
  EXPECT_EQ(toast_double.last.kind, ToastMessage);
  EXPECT_EQ(toast_double.last.key, Peer);
  EXPECT_EQ(sounds_played(SoundMessageIn), 1);
  EXPECT_GE(tray_double.updates, 1);
}

// The second copy is recognised by its id and changes neither list, count nor file. It is
// acknowledged all the same, so a server that repeats a message gets its answer.
TEST_F(ConversationTest, TheSameMessageTwiceIsShownOnceAndAcknowledgedTwice) {
  server("MSG\t802\t555\t1700000200\t\thi");
  server("MSG\t802\t555\t1700000200\t\thi");
  EXPECT_EQ(find_conversation(Peer)->messages.count, 1);
  EXPECT_EQ(find_conversation(Peer)->unread, 1);
  EXPECT_EQ(sent_with("ACK").size(), 2u);
  EXPECT_EQ(history_text(Peer), "M\t802\ti\t1700000200\t\t0\thi\n");
}

// The flag "a" marks an automatic reply. It raises the unread count but skips both the toast and
// the sound.
TEST_F(ConversationTest, AutoRepliesCountButMakeNoSoundOrToast) {
  server("MSG\t803\t555\t0\ta\taway message");
  EXPECT_EQ(find_conversation(Peer)->unread, 1);
  EXPECT_EQ(newest()->time, StartUnix);  // time 0 means now
  EXPECT_EQ(toast_double.count, 0);
  EXPECT_EQ(sound_double.count, 0);
}

// "g" in the contact's lists means ignored, and -3 is no valid sender. Both messages are dropped
// before a conversation is created, but their ids are acknowledged.
TEST_F(ConversationTest, IgnoredSendersAndBadUinsAreDroppedButIdsStillAcknowledged) {
  Contact* c = listed(Peer, "spammer");
  text_copy(c->lists, "g", sizeof c->lists);
  server("MSG\t804\t555\t0\t\tbuy now");
  server("MSG\t805\t-3\t0\t\tnobody");
  EXPECT_EQ(find_conversation(Peer), nullptr);
  EXPECT_EQ(sent_with("ACK").size(), 2u);
  EXPECT_EQ(history_text(Peer), "");
}

TEST_F(ConversationTest, AMessageForTheFrontTabIsSeenAtOnce) {
  listed(Peer, "peer");
  open_conversation(Peer, true);
  ASSERT_NE(find_conversation(Peer)->window, nullptr);
  // Opening the conversation has already sent lines of its own; they are cleared so that what
  // follows comes from the message alone.
  captured().lines.clear();
  server("MSG\t806\t555\t0\t\tyou there?");
  EXPECT_EQ(find_conversation(Peer)->unread, 0);
  EXPECT_EQ(conversations.total_unread, 0);
  EXPECT_EQ(toast_double.count, 0);
  EXPECT_EQ(sounds_played(SoundMessageIn), 1);
  EXPECT_EQ(sent_with("READ"), (std::vector<std::string>{"READ\t0\t555\t806"}));
}

// Each message flashes the window once, and a tick with unread messages waiting flashes it again,
// which makes three. A single READ with the newest id, 808, covers 807 too, and the second
// mark_seen finds nothing unread and sends nothing.
TEST_F(ConversationTest, ABackgroundWindowFlashesAndMarkSeenSendsReadOnce) {
  settings.tabs = 1;
  listed(Peer, "peer");
  open_conversation(Peer, false);
  FakeMessageWindow* w = fake_window(find_conversation(Peer)->window);
  ASSERT_NE(w, nullptr);
  server("MSG\t807\t555\t0\t\tone");
  server("MSG\t808\t555\t0\t\ttwo");
  EXPECT_EQ(w->flashes, 2);
  EXPECT_EQ(conversations.total_unread, 2);
  conversations_tick();
  EXPECT_EQ(w->flashes, 3);
  captured().lines.clear();
  mark_seen(find_conversation(Peer));
  mark_seen(find_conversation(Peer));
  EXPECT_EQ(conversations.total_unread, 0);
  EXPECT_EQ(find_contact(Peer)->unread, 0);
  EXPECT_EQ(sent_with("READ"), (std::vector<std::string>{"READ\t0\t555\t808"}));
}

TEST_F(ConversationTest, OpeningAskForServerHistoryOnceAndLoadsTheFile) {
  write_history(Peer, "M\t1\ti\t10\t\t0\told\n");
  open_conversation(Peer, true);
  EXPECT_EQ(sent_with("INFO").size(), 1u);  // a stranger without a name
  open_conversation(Peer, true);
  EXPECT_EQ(sent_with("HIST").size(), 1u);
  // The tab after HIST is at index 4, so a search from 5 finds the one after the sequence, and the
  // comparison does not depend on the sequence's value.
  EXPECT_EQ(sent_with("HIST")[0].substr(sent_with("HIST")[0].find('\t', 5)), "\t555\t0\t20");
  EXPECT_EQ(find_conversation(Peer)->messages.count, 1);
}

// ---- Server history -------------------------------------------------------------------

TEST_F(ConversationTest, ServerHistoryIsMergedWithStatesFromItsFlags) {
  // Opening sends the HIST request, whose tag every HM line and the closing OK repeat. After the
  // tag, HM has id, sender, receiver, time, flags and text; 100 is the own number, so it as sender
  // makes the message outgoing. For outgoing messages the flag r gives state 3, d gives 2 and no
  // flag gives 1, while an incoming one has 0.
  open_conversation(Peer, true);
  std::string tag = tag_of(sent_with("HIST")[0]);
  server("HM\t" + tag + "\t10\t555\t100\t1700000010\t\tin");
  server("HM\t" + tag + "\t11\t100\t555\t1700000011\tr\tread out");
  server("HM\t" + tag + "\t12\t100\t555\t1700000012\td\tdelivered out");
  server("HM\t" + tag + "\t13\t100\t555\t1700000013\t\tsent out");
  server("HM\t" + tag + "\t10\t555\t100\t1700000010\t\tin");  // already there
  server("OK\t" + tag + "\t4\t1");
  EXPECT_EQ(history_text(Peer),
            "M\t10\ti\t1700000010\t\t0\tin\n"
            "M\t11\to\t1700000011\tr\t3\tread out\n"
            "M\t12\to\t1700000012\td\t2\tdelivered out\n"
            "M\t13\to\t1700000013\t\t1\tsent out\n");
  EXPECT_TRUE(find_conversation(Peer)->more_history);
}

// A pending message will be filed by its own OK, so the server's copy of the same text is left
// out, or it would appear twice. A refused message gets no OK any more, so it must not hold back a
// server record with the same text.
TEST_F(ConversationTest, ServerHistorySkipsOnlyAPendingCopyNeverARefusedOne) {
  open_conversation(Peer, true);
  // Taken before the sends below, which empty the captured lines.
  std::string hist = tag_of(sent_with("HIST")[0]);
  std::vector<std::string> first = send("same text");
  std::vector<std::string> second = send("refused text");
  server("ERR\t" + tag_of(second[0]) + "\t500\tno");
  server("HM\t" + hist + "\t20\t100\t555\t1700000020\t\tsame text");
  server("HM\t" + hist + "\t21\t100\t555\t1700000021\t\trefused text");
  std::string text = history_text(Peer);
  EXPECT_EQ(text.find("\t20\to\t"), std::string::npos) << text;
  EXPECT_NE(text.find("M\t21\to\t1700000021\t\t1\trefused text\n"), std::string::npos) << text;
}

TEST_F(ConversationTest, PagingBackOfflineReadsAHundredMoreFromTheFile) {
  std::string file;
  // These records have id 0 and so are never recognised as duplicates. The counts of 140 and 200
  // below therefore also show that reading further back does not load the newer ones twice.
  for (int i = 1; i <= 200; ++i) file += "M\t0\to\t" + std::to_string(1000 + i) + "\t\t-1\tm\n";
  write_history(Peer, file);
  Conversation* c = get_conversation(Peer);
  EXPECT_EQ(c->messages.count, 40);
  session.state = Offline;
  fetch_older_messages(c);
  EXPECT_EQ(c->messages.count, 140);
  EXPECT_TRUE(c->more_history);
  fetch_older_messages(c);
  EXPECT_EQ(c->messages.count, 200);
  // The steps are 40, 140 and 200, where the file ends. This third call brings nothing new, and
  // that is what turns more_history off.
  fetch_older_messages(c);
  EXPECT_FALSE(c->more_history);
}

// Paging back reads the file again, but a waiting message is not in it yet. It has to be carried
// over with its sequence, or the OK would find nothing to confirm and the text would be missing
// from list and file. The state is set by hand because a real disconnection would mark the message
// unconfirmed.
TEST_F(ConversationTest, PagingBackKeepsMessagesWaitingForTheirAnswer) {
  write_history(Peer, "M\t1\ti\t10\t\t0\told\n");
  std::vector<std::string> lines = send("on its way");
  session.state = Offline;  // the answer is still due when the connection comes back
  fetch_older_messages(get_conversation(Peer));
  session.state = Online;
  server("OK\t" + tag_of(lines[0]) + "\t3001\t1700000300");
  EXPECT_EQ(newest()->id, 3001);
  EXPECT_EQ(find_conversation(Peer)->messages.count, 2);
  EXPECT_EQ(last_history_line(), "M\t3001\to\t1700000300\t\t1\ton its way\n");
}

// ---- Typing -----------------------------------------------------------------------------

TEST_F(ConversationTest, TypingGoesOutAtMostEvery4sAndStopsAfter5sIdle) {
  settings.send_typing = 1;
  Conversation* c = get_conversation(Peer);
  // Keystrokes fall at 0 to 9 s. The notice at 0 s is repeated once more than 4000 ms have passed,
  // so at 5 s, and at 9 s exactly 4000 ms have passed again, which is not enough.
  for (int i = 0; i < 10; ++i) {  // a keystroke every second for 10 s
    on_input_changed(c, false);
    clock_advance(1000);
    conversations_tick();
  }
  std::vector<std::string> typing = sent_with("TYPING");
  // At 0 s and at 5 s: at 4 s the 4000 ms had only just been reached.
  EXPECT_EQ(typing, (std::vector<std::string>(2, "TYPING\t0\t555\t1")));
  // The last keystroke was at 9 s and the clock stands at 10 s. At 14 s the box has been idle for
  // exactly 5000 ms, which does not end the notice yet; at 15.1 s it has been idle for 6100 ms and
  // the stop goes out.
  clock_advance(4000);
  conversations_tick();
  EXPECT_EQ(sent_with("TYPING").size(), 2u);
  clock_advance(1100);
  conversations_tick();
  EXPECT_EQ(sent_with("TYPING").back(), "TYPING\t0\t555\t0");
  EXPECT_FALSE(c->typing_sent);
}

TEST_F(ConversationTest, SendingOrClosingTheTabEndsAnOutstandingTypingNotice) {
  settings.send_typing = 1;
  Conversation* c = get_conversation(Peer);
  on_input_changed(c, false);
  send("done");
  // The notice that typing began was captured too, but send() cleared it, so only the stop is
  // left.
  EXPECT_EQ(sent_with("TYPING"), (std::vector<std::string>{"TYPING\t0\t555\t0"}));
  on_input_changed(c, false);
  captured().lines.clear();
  close_conversation_tab(c);
  EXPECT_EQ(sent_with("TYPING"), (std::vector<std::string>{"TYPING\t0\t555\t0"}));
  on_input_changed(c, true);  // an emptied box announces nothing
  settings.send_typing = 0;
  on_input_changed(c, false);
  EXPECT_EQ(sent_with("TYPING").size(), 1u);
}

// typing_until is a clock tick, not a duration, and 0 means the contact is not typing. A message
// clears it as well as TYPING with 0 does.
TEST_F(ConversationTest, ReceivedTypingLasts7sAndAMessageEndsIt) {
  Contact* c = listed(Peer, "peer");
  server("TYPING\t555\t1");
  EXPECT_EQ(c->typing_until, StartTick + 7000);
  server("MSG\t900\t555\t0\t\tdone typing");
  EXPECT_EQ(c->typing_until, 0u);
  server("TYPING\t555\t1");
  server("TYPING\t555\t0");
  EXPECT_EQ(c->typing_until, 0u);
}

// ---- Wake-ups -----------------------------------------------------------------------------

TEST_F(ConversationTest, WakeUpResultsBecomeSystemLines) {
  struct Case {
    int code;
    const char* reason;
    const char* line;
  };
  const Case cases[] = {
      {0, "", u8"You woke up your contact"},
      {403, "", u8"The contact has turned off \"Wake up\""},
      {409, "", u8"The contact is offline - cannot wake them up"},
      {429, "", u8"You can wake someone up once in 15 seconds at most"},
      {500, u8"сбой", u8"Could not wake up: сбой"},
  };
  for (const Case& c : cases) {
    // 403, 409 and 429 have fixed texts, while 500 shows the reason that came with it.
    on_buzz_result(Peer, c.code, c.reason);
    EXPECT_STREQ(newest()->text, c.line) << c.code;
  }
}

TEST_F(ConversationTest, WakingUpOfflineSaysSoAndOnlineSendsBuzz) {
  Conversation* c = get_conversation(Peer);
  send_wake_up(c);
  EXPECT_EQ(sent_with("BUZZ").size(), 1u);
  session.state = Connecting;
  send_wake_up(c);
  EXPECT_STREQ(newest()->text, u8"No connection to the server");
  EXPECT_EQ(sent_with("BUZZ").size(), 1u);
}

// 301 has a conversation without unread messages and is created after 302, so picking the latest
// conversation would fail here.
TEST_F(ConversationTest, OpenFirstUnreadPicksAConversationWithUnreadMessages) {
  listed(301, "quiet");
  server("MSG\t930\t302\t0\t\tunread one");
  get_conversation(301);
  open_first_unread();
  Conversation* c = find_conversation(302);
  ASSERT_NE(c->window, nullptr);
  EXPECT_EQ(c->unread, 0);  // opened activated: seen
  EXPECT_EQ(find_conversation(301)->window, nullptr);
}

// The wake-up creates the conversation and its window itself; nothing was open before. The
// contact's listed name goes into the system line.
TEST_F(ConversationTest, AWakeUpOpensRaisesAndShakesWhenAllowed) {
  settings.allow_shake = 1;
  listed(Peer, "Petya");
  server("BUZZ\t555");
  Conversation* c = find_conversation(Peer);
  ASSERT_NE(c->window, nullptr);
  FakeMessageWindow* w = fake_window(c->window);
  EXPECT_EQ(w->active, c);
  EXPECT_EQ(w->shakes, 1);
  EXPECT_EQ(w->raised, 1);
  EXPECT_GE(w->flashes, 1);
  EXPECT_STREQ(newest()->text, "*** Petya is waking you up! ***");
  EXPECT_EQ(sounds_played(SoundBuzz), 1);
}

// ---- The offer bar --------------------------------------------------------------------------

TEST_F(ConversationTest, TheOfferToAddAStrangerRunsThroughItsStates) {
  server("MSG\t910\t555\t0\t\thello stranger");
  Conversation* c = find_conversation(Peer);
  EXPECT_TRUE(offer_bar_shown(c));
  offer_add_contact(c);
  EXPECT_EQ(c->add_state, Adding);
  std::vector<std::string> cadd = sent_with("CADD");
  ASSERT_EQ(cadd.size(), 1u);
  EXPECT_EQ(cadd[0].substr(cadd[0].find('\t', 5)), "\t555\t0\t\t");
  server("OK\t" + tag_of(cadd[0]) + "\twait");
  EXPECT_EQ(c->add_state, AwaitingAuth);
  // AwaitingAuth closes by itself once 3500 ms have passed: not at 3499, but at exactly 3500. The
  // state changes only in offer_check_tick(), so moving the clock alone does nothing.
  clock_advance(3499);
  offer_check_tick();
  EXPECT_EQ(c->add_state, AwaitingAuth);
  clock_advance(1);
  offer_check_tick();
  EXPECT_EQ(c->add_state, AddClosed);
  EXPECT_FALSE(offer_bar_shown(c));
}

// The contact is marked "g" at once, before the server answers LISTSET, so the next message from
// it is already dropped.
TEST_F(ConversationTest, BlockingIgnoresTheContactAndClosesTheOffer) {
  server("MSG\t911\t555\t0\t\tspam");
  Conversation* c = find_conversation(Peer);
  offer_block_confirmed(c);
  std::vector<std::string> listset = sent_with("LISTSET");
  ASSERT_EQ(listset.size(), 1u);
  EXPECT_EQ(listset[0].substr(listset[0].find('\t', 8)), "\t555\tg\t1");
  EXPECT_STREQ(find_contact(Peer)->lists, "g");
  EXPECT_EQ(c->add_state, AddClosed);
  server("MSG\t912\t555\t0\t\tmore spam");
  EXPECT_FALSE(message_list_contains(&c->messages, 912));
}

// ---- Accounts -------------------------------------------------------------------------------

TEST_F(ConversationTest, AnotherAccountDropsThePreviousConversationsAndRoster) {
  // The first call sets the account, the second names the same one and must leave everything
  // alone. Only the change to 200 clears conversations, contacts and the unread total and closes
  // the windows, so closed_all is 1 after three calls.
  conversations_begin_account(OwnUin);
  listed(Peer, "peer");
  server("MSG\t920\t555\t0\t\thi");
  EXPECT_EQ(conversations.total_unread, 1);
  conversations_begin_account(OwnUin);  // the same account again keeps everything
  EXPECT_NE(find_conversation(Peer), nullptr);
  conversations_begin_account(200);
  EXPECT_EQ(find_conversation(Peer), nullptr);
  EXPECT_EQ(find_contact(Peer), nullptr);
  EXPECT_EQ(conversations.total_unread, 0);
  EXPECT_EQ(window_double.closed_all, 1);
}

}  // namespace
