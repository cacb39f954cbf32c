/*
 * Checks the table that remembers tagged requests until their answers come. begin_line() takes a
 * tag, send_request() records the request and passes the line on, and find_pending() finds the
 * entry again from the tag field of an answer. All of this works on the global protocol state,
 * which the fixture resets for each test along with the capture of sent lines. The clock is driven
 * by hand, because the send times decide which entry gives way when the table is full.
 */
#include <string>

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "net/transport.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "sent_lines.h"

// The single definition of the object that sent_lines.h declares extern; reset_protocol() and
// capture_line() write to it from whichever test file calls them.
SentLines sent;

namespace {

class PendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_protocol();
    // Send times in the tests count from this tick: after an advance of 250 a request is stamped
    // 1250.
    clock_drive(1000, 1700000000);
  }
  void TearDown() override {
    // The capture and the driven clock are global, so both are undone here or they would reach
    // into later tests.
    protocol_capture_sent(nullptr);
    clock_release();
  }
  // Sends one tagged request of the given kind and returns its tag.
  int request(int32_t kind, int32_t arg1 = 0) {
    OutgoingLine line;
    begin_line(&line, "INFO", true);
    // The result is the tag when the line went out and 0 when it did not, though the request is
    // recorded either way.
    return send_request(&line, kind, arg1, 0);
  }
  static std::string tag_field(int tag) { return "t" + std::to_string(tag); }
};

TEST_F(PendingTest, TagCounterWrapsAfterNineHundredMillion) {
  // next_tag holds the tag given last, so the first call returns one more. Once a tag passes
  // 900000000 the counter goes back to 1, and the next tag is 2.
  protocol.next_tag = 899999999;
  EXPECT_EQ(take_next_tag(), 900000000);
  EXPECT_EQ(take_next_tag(), 900000001);
  EXPECT_EQ(take_next_tag(), 2);
  EXPECT_EQ(take_next_tag(), 3);
}

TEST_F(PendingTest, TaggedRequestIsRecordedAndSent) {
  clock_advance(250);
  OutgoingLine line;
  begin_line(&line, "BUZZ", true);
  add_number_field(&line, 777);
  EXPECT_EQ(send_request(&line, KIND_BUZZ, 777, 5), 1);
  ASSERT_EQ(sent.lines.size(), 1u);
  EXPECT_EQ(sent.lines[0], "BUZZ\tt1\t777");
  PendingRequest* entry = find_pending("t1");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, KIND_BUZZ);
  EXPECT_EQ(entry->arg1, 777);
  EXPECT_EQ(entry->arg2, 5);
  EXPECT_EQ(entry->sent_at, 1250u);
  EXPECT_EQ(protocol.last_send_at, 1250u);
}

TEST_F(PendingTest, UntaggedLineReturnsOneAndRecordsNothing) {
  OutgoingLine line;
  begin_line(&line, "ACK", false);
  add_number_field(&line, 9);
  clock_advance(40);
  EXPECT_EQ(send_request(&line, KIND_ELSEWHERE, 0, 0), 1);
  EXPECT_EQ(protocol.last_send_at, 1040u);
  // Tag 0 marks a free entry, so a line without a tag must leave every entry at 0.
  for (const PendingRequest& entry : protocol.pending_requests) EXPECT_EQ(entry.tag, 0u);
}

TEST_F(PendingTest, WithoutTransportNothingIsSentButTheEntryStays) {
  sent.accept = false;
  EXPECT_EQ(request(KIND_INFO_OWN, 42), 0);
  EXPECT_TRUE(sent.lines.empty());
  PendingRequest* entry = find_pending("t1");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->arg1, 42);
  OutgoingLine line;
  begin_line(&line, "ACK", false);
  // An untagged line reports failure as 0 too; its success value of 1 is not a tag.
  EXPECT_EQ(send_request(&line, KIND_ELSEWHERE, 0, 0), 0);
}

TEST_F(PendingTest, WithoutCaptureLinesGoToTheRealTransport) {
  protocol_capture_sent(nullptr);
  ASSERT_FALSE(transport_is_open());
  EXPECT_EQ(request(KIND_INFO_OWN, 42), 0);  // nothing is open: not sent, still recorded
  EXPECT_NE(find_pending("t1"), nullptr);
  EXPECT_TRUE(sent.lines.empty());
}

TEST_F(PendingTest, FullTableForgetsTheOldestRequest) {
  int first = 0;
  for (int i = 0; i < PENDING_CAPACITY; i++) {
    int tag = request(KIND_INFO_CONTACT, 1000 + i);
    if (i == 0) first = tag;
    // Advancing the clock gives each entry its own send time, so the first one is clearly the
    // oldest.
    clock_advance(10);
  }
  int newest = request(KIND_BUZZ, 5);
  EXPECT_EQ(find_pending(tag_field(first).c_str()), nullptr);
  PendingRequest* entry = find_pending(tag_field(newest).c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, KIND_BUZZ);
  // Only one entry may give way; the rest must still be found.
  for (int tag = first + 1; tag < newest; tag++) EXPECT_NE(find_pending(tag_field(tag).c_str()), nullptr) << tag;
}

TEST_F(PendingTest, EvictionTieTakesTheLowestEntry) {
  for (int i = 0; i < PENDING_CAPACITY; i++) request(KIND_INFO_CONTACT, i);  // all at one tick
  request(KIND_BUZZ);
  EXPECT_EQ(find_pending("t1"), nullptr);
  EXPECT_NE(find_pending("t2"), nullptr);
  // The new request moves into the entry it pushed out, here the first of the table.
  EXPECT_EQ(protocol.pending_requests[0].kind, KIND_BUZZ);
}

TEST_F(PendingTest, EvictionKeepsItsOrderAcrossTheTickWrap) {
  clock_drive(0xFFFFFF00u, 1700000000);
  int before_wrap = request(KIND_INFO_CONTACT, 1);
  // Compared as plain numbers, 0x100 would look older than 0xFFFFFF00 and t2 would be evicted.
  // Measured as unsigned age, the first request is 0x200 ticks old and goes first.
  clock_advance(0x200);  // the tick count wraps to 0x100
  for (int i = 1; i < PENDING_CAPACITY; i++) request(KIND_INFO_CONTACT, i);
  request(KIND_BUZZ);
  EXPECT_EQ(find_pending(tag_field(before_wrap).c_str()), nullptr);
  EXPECT_NE(find_pending("t2"), nullptr);
}

TEST_F(PendingTest, TagStillHeldAfterTheWrapIsTakenOver) {
  // With the counter at 1, the next tag is 2.
  protocol.next_tag = 1;
  int old_tag = request(KIND_ELSEWHERE);  // tag 2, never answered
  ASSERT_EQ(old_tag, 2);
  protocol.next_tag = TAG_WRAP;
  request(KIND_INFO_CONTACT);  // takes TAG_WRAP + 1 and wraps the counter to 1
  EXPECT_EQ(request(KIND_BUZZ, 9), 2);
  int holders = 0;
  // Each comparison adds 0 or 1, so the sum counts the entries that hold tag 2. With two of them
  // an answer could be matched to the old request.
  for (const PendingRequest& entry : protocol.pending_requests) holders += entry.tag == 2;
  EXPECT_EQ(holders, 1);
  EXPECT_EQ(find_pending("t2")->kind, KIND_BUZZ);
}

TEST_F(PendingTest, OnlyAWellFormedLiveTagMatches) {
  request(KIND_INFO_CONTACT, 1);  // t1
  for (int i = 0; i < 4; i++) request(KIND_INFO_CONTACT, 2 + i);
  struct Case { const char* field; bool found; };
  // Tags 1 to 5 are live. "t0" must fail because 0 marks free entries, and 4294967297 is 2^32 + 1,
  // which would pass for t1 if it were cut to 32 bits.
  const Case cases[] = {
      {"t1", true}, {"t5", true}, {"t05", true}, {"t5x", true},
      {"t0", false}, {"t", false}, {"t00", false}, {"tx", false}, {"t-1", false},
      {"t6", false}, {"5", false}, {"T5", false}, {"", false}, {" t5", false},
      {"t4294967297", false}, {"t99999999999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(find_pending(c.field) != nullptr, c.found) << c.field;
  EXPECT_EQ(find_pending(nullptr), nullptr);
}

TEST_F(PendingTest, FreeingAndClearing) {
  request(KIND_INFO_CONTACT);
  request(KIND_INFO_CONTACT);
  free_pending(find_pending("t1"));
  EXPECT_EQ(find_pending("t1"), nullptr);
  EXPECT_NE(find_pending("t2"), nullptr);
  // Freeing a null entry does nothing, so the result of a failed find_pending() can be passed
  // straight in.
  free_pending(nullptr);
  clear_pending();
  EXPECT_EQ(find_pending("t2"), nullptr);
  for (const PendingRequest& entry : protocol.pending_requests) EXPECT_EQ(entry.tag, 0u);
}

}  // namespace
