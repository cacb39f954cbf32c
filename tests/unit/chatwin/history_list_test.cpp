// What the history view does to a conversation's list: clearing the window,
// paging back from the file or the server. Own messages still waiting for
// their OK must survive both, or the OK that follows finds nothing and the
// message never reaches the history file.
#include <string>

#include "chat/history_layout.h"
#include "protocol/dispatcher.h"
#include "unit/chat/messaging_fixture.h"

namespace {

const int32_t Peer = 555;

void server(const std::string& line) { dispatch_line(line.data(), static_cast<int>(line.size())); }

std::string tag_of(const std::string& line) {
  size_t a = line.find('\t') + 1;
  return line.substr(a, line.find('\t', a) - a);
}

class HistoryListTest : public MessagingTest {
 protected:
  // A file of n incoming messages with ids 1..n, a minute apart.
  void write_incoming(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
      std::string body = "old " + std::to_string(i);
      Message* m = make_message('i', i, StartUnix - 100000 + 60 * i, "", body.c_str(), 0);
      char line[256];
      int len = format_message_line(m, line, sizeof line);
      free_message(m);
      text.append(line, static_cast<size_t>(len));
    }
    write_history(Peer, text);
  }
  // Sends text and returns the tag of its MSG.
  std::string send(Conversation* c, const char* text) {
    captured().lines.clear();
    EXPECT_TRUE(send_conversation_text(c, text));
    std::vector<std::string> lines = sent_with("MSG");
    return lines.empty() ? std::string() : tag_of(lines.back());
  }
  static int count_pending(const Conversation* c) {
    int n = 0;
    for (int i = 0; i < c->messages.count; ++i) n += c->messages.items[i]->direction == 'o' && c->messages.items[i]->state == StatePending;
    return n;
  }
};

TEST_F(HistoryListTest, ClearingTheWindowKeepsMessagesWaitingForTheirOk) {
  write_incoming(5);
  Conversation* c = get_conversation(Peer);
  ASSERT_EQ(c->messages.count, 5);
  std::string tag = send(c, "on its way");
  ASSERT_FALSE(tag.empty());
  server("OK\t" + tag + "\t9001\t" + std::to_string(StartUnix));  // the first is confirmed
  std::string tag2 = send(c, "still waiting");

  clear_keeping_pending(&c->messages);
  ASSERT_EQ(c->messages.count, 1);
  EXPECT_STREQ(c->messages.items[0]->text, "still waiting");

  server("OK\t" + tag2 + "\t9002\t" + std::to_string(StartUnix + 1));
  EXPECT_EQ(c->messages.items[0]->state, StateSent);
  EXPECT_EQ(c->messages.items[0]->id, 9002);
  EXPECT_NE(history_text(Peer).find("still waiting"), std::string::npos);
}

TEST_F(HistoryListTest, PagingBackOfflineLoadsAHundredMoreAndKeepsPending) {
  write_incoming(300);
  Conversation* c = get_conversation(Peer);
  ASSERT_EQ(c->messages.count, OpenLoadCount);
  std::string tag = send(c, "queued");
  session.state = RetryWait;  // the connection dropped before the OK
  history_view_double = HistoryViewDouble{};

  page_back(c);
  EXPECT_EQ(c->messages.count, OpenLoadCount + PagingStep + 1);
  EXPECT_TRUE(c->more_history);
  EXPECT_EQ(count_pending(c), 1);
  EXPECT_STREQ(c->messages.items[0]->text, "old 161");  // the newest 140 of 300
  EXPECT_TRUE(sent_with("HIST").empty());

  page_back(c);
  page_back(c);  // 340 asked, all 300 came
  EXPECT_TRUE(c->more_history);
  page_back(c);  // 440 asked: nothing more came
  EXPECT_EQ(c->messages.count, 301);
  EXPECT_FALSE(c->more_history);
  EXPECT_EQ(count_pending(c), 1);

  session.state = Online;
  server("OK\t" + tag + "\t9001\t" + std::to_string(StartUnix));
  EXPECT_EQ(count_pending(c), 0);
}

TEST_F(HistoryListTest, PagingBackOnlineAsksTheServerBeforeTheOldestId) {
  write_incoming(50);
  Conversation* c = get_conversation(Peer);
  c->more_history = true;
  captured().lines.clear();
  page_back(c);
  std::vector<std::string> hist = sent_with("HIST");
  ASSERT_EQ(hist.size(), 1u);
  EXPECT_NE(hist[0].find("\t555\t11\t30"), std::string::npos) << hist[0];  // oldest of the 40 loaded is id 11
  EXPECT_FALSE(c->more_history);
  EXPECT_EQ(c->messages.count, OpenLoadCount);
}

TEST_F(HistoryListTest, PagingBackWithoutServerIdsReadsTheFileEvenOnline) {
  Conversation* c = get_conversation(Peer);
  send(c, "first words");  // no id yet
  captured().lines.clear();
  page_back(c);
  EXPECT_TRUE(sent_with("HIST").empty());
  EXPECT_EQ(c->messages.count, 1);
  EXPECT_FALSE(c->more_history);
}

}  // namespace
