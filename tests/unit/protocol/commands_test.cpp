/*
 * Checks the exact text that the send functions produce and the entry that each tagged request
 * leaves in the pending table. Lines land in the sent capture instead of a connection, and the
 * clock is driven by hand, so tags and times can be compared as fixed values. The main test walks
 * a table of calls and resets the protocol before each one, which makes the next tag t1 again. Two
 * short tests add the refused send and the mapping from status codes to words.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "protocol/commands.h"
#include "protocol/pending.h"
#include "sent_lines.h"

namespace {

// The capture and the driven clock are global, so TearDown gives both back before other tests run.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_protocol();
    // 5000 is the tick value that sent_at is compared with below.
    clock_drive(5000, 1700000000);
  }
  void TearDown() override {
    protocol_capture_sent(nullptr);
    clock_release();
  }
};

// Each sender's wire form and what its answer will find in the table.
TEST_F(CommandsTest, SendersBuildTheirLinesAndRememberTheirAnswers) {
  struct Case {
    const char* name;
    // Held as a callable so that the send happens inside the loop, after the reset, and not while
    // the table is built.
    std::function<int()> send;
    const char* line;
    int32_t kind, arg1, arg2;  // kind -1: untagged, no entry
  };
  // Tabs, line breaks and backslashes inside a text are escaped, so a tab in the message becomes
  // the two characters \t and cannot split the field. A null extra leaves its field out, while an
  // empty one still adds a trailing tab, as in the histdel case. For chat commands a time of -1
  // leaves the field out and 0 is sent as it is. SUB sends no number, yet its entry keeps 2 in
  // arg1. A message stores its local number 17 first and the recipient second.
  const Case cases[] = {
      {"roster", [] { return send_roster(KIND_ROSTER); }, "ROSTER\tt1", KIND_ROSTER, 0, 0},
      {"reload", [] { return send_roster(KIND_ROSTER_RELOAD); }, "ROSTER\tt1", KIND_ROSTER_RELOAD, 0, 0},
      {"ack", [] { return send_ack(4711); }, "ACK\t0\t4711", -1, 0, 0},
      {"msg", [] { return send_message(123456, u8"Привет\tмир\\", 17); },
       u8"MSG\tt1\t123456\tПривет\\tмир\\\\", KIND_MSG, 17, 123456},
      {"typing on", [] { return send_typing(55, true); }, "TYPING\t0\t55\t1", -1, 0, 0},
      {"typing off", [] { return send_typing(55, false); }, "TYPING\t0\t55\t0", -1, 0, 0},
      {"buzz", [] { return send_buzz(77); }, "BUZZ\tt1\t77", KIND_BUZZ, 77, 0},
      {"read", [] { return send_read(88, 1203); }, "READ\t0\t88\t1203", -1, 0, 0},
      {"status", [] { return send_status_code(2, u8"на обеде"); }, u8"STATUS\tt1\taway\tна обеде", KIND_STATUS, 0, 0},
      {"status past 7", [] { return send_status_code(12, ""); }, "STATUS\tt1\toffline\t", KIND_STATUS, 0, 0},
      {"history", [] { return request_history(99, 0, 20); }, "HIST\tt1\t99\t0\t20", KIND_HIST, 99, 0},
      {"history chat", [] { return request_history(2, 5000, 50); }, "HIST\tt1\t2\t5000\t50", KIND_HIST, 2, 0},
      {"own info", [] { return request_info(10001, KIND_INFO_OWN); }, "INFO\tt1\t10001", KIND_INFO_OWN, 10001, 0},
      {"avatar", [] { return send_uin_command("AVATAR", KIND_AVATAR, 31, nullptr); }, "AVATAR\tt1\t31", KIND_AVATAR, 31, 0},
      {"authreq", [] { return send_uin_command("AUTHREQ", KIND_AUTHREQ, 31, u8"добавь\n"); },
       u8"AUTHREQ\tt1\t31\tдобавь\\n", KIND_AUTHREQ, 31, 0},
      {"groupdel", [] { return send_uin_command("GROUPDEL", KIND_GROUPDEL, 4, nullptr); }, "GROUPDEL\tt1\t4", KIND_GROUPDEL, 4, 0},
      {"search", [] { static const char* f[] = {"nick=" "\xD0\x90", "online=1", "page=0"}; return send_search(f, 3, KIND_SEARCH); },
       "SEARCH\tt1\tnick=\xD0\x90\tonline=1\tpage=0", KIND_SEARCH, 0, 0},
      {"random", [] { static const char* f[] = {"f", "18", "30"}; return send_search(f, 3, KIND_RANDOM); },
       "RANDOM\tt1\tf\t18\t30", KIND_RANDOM, 0, 0},
      {"random any gender", [] { static const char* f[] = {"", "0", "0"}; return send_search(f, 3, KIND_RANDOM); },
       "RANDOM\tt1\t\t0\t0", KIND_RANDOM, 0, 0},
      {"chat sub", [] { return send_chat_command("SUB", KIND_CHAT_SUB, 2, -1); }, "CCHAT\tt1\tSUB", KIND_CHAT_SUB, 2, 0},
      {"chat mute", [] { return send_chat_command("MUTE", KIND_CHAT_MUTE, 4321, -1); }, "CCHAT\tt1\tMUTE\t4321", KIND_CHAT_MUTE, 4321, 0},
      {"chat ban for good", [] { return send_chat_command("BAN", KIND_CHAT_BAN, 4321, 0); }, "CCHAT\tt1\tBAN\t4321\t0", KIND_CHAT_BAN, 4321, 0},
      {"chat ban an hour", [] { return send_chat_command("BAN", KIND_CHAT_BAN, 4321, 3600); }, "CCHAT\tt1\tBAN\t4321\t3600", KIND_CHAT_BAN, 4321, 0},
      {"chat unban", [] { return send_chat_command("UNBAN", KIND_CHAT_UNBAN, 4321, -1); }, "CCHAT\tt1\tUNBAN\t4321", KIND_CHAT_UNBAN, 4321, 0},
      {"histdel empty extra", [] { return send_uin_command("HISTDEL", KIND_HISTDEL, 6, ""); }, "HISTDEL\tt1\t6\t", KIND_HISTDEL, 6, 0},
  };
  for (const Case& c : cases) {
    // Starts the tag counter afresh; without it only the first tagged case would be t1.
    reset_protocol();
    int result = c.send();
    ASSERT_EQ(sent.lines.size(), 1u) << c.name;
    EXPECT_EQ(sent.lines[0], c.line) << c.name;
    if (c.kind < 0) {
      EXPECT_EQ(result, 1) << c.name;
      // An untagged line must not occupy the table: a tag of 0 marks a free entry.
      for (const PendingRequest& entry : protocol.pending_requests) EXPECT_EQ(entry.tag, 0u) << c.name;
      continue;
    }
    EXPECT_EQ(result, 1) << c.name;  // the first tag of a fresh counter
    // The lookup takes the tag as it stands on the wire, with its letter.
    const PendingRequest* entry = find_pending("t1");
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
    EXPECT_EQ(entry->arg1, c.arg1) << c.name;
    EXPECT_EQ(entry->arg2, c.arg2) << c.name;
    EXPECT_EQ(entry->sent_at, 5000u) << c.name;
  }
}

TEST_F(CommandsTest, OfflineSendersReturnZero) {
  // Makes the capture refuse lines as a missing connection would. A tagged and an untagged sender
  // must both report 0.
  sent.accept = false;
  EXPECT_EQ(send_ack(1), 0);
  EXPECT_EQ(send_message(5, "x", 1), 0);
  EXPECT_TRUE(sent.lines.empty());
}

TEST(StatusWords, CodesMapToTheEightWords) {
  // The position in this list is the status code. Codes just outside it, 8 and -1, must give
  // "offline" instead of reading beyond the table.
  const char* const words[] = {"online", "ffc", "away", "na", "occupied", "dnd", "invisible", "offline"};
  for (int code = 0; code < 8; code++) EXPECT_STREQ(wire_status_word(code), words[code]);
  EXPECT_STREQ(wire_status_word(8), "offline");
  EXPECT_STREQ(wire_status_word(-1), "offline");
}

}  // namespace
