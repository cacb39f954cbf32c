// The toast rules with a driven clock: merging, eviction of the oldest,
// stacking, the countdown while hovered and after leaving, the close cross.
#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.h"
#include "foundation/text.h"
#include "notify/toast_slots.h"

namespace {

// The lower edge of the area in which toasts are stacked; the expected positions are counted
// upwards from it.
const int WorkBottom = 740;

class ToastSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The slots are global, so they are emptied before and after each test; a toast left behind
    // would change which slot is taken or evicted next.
    reset_toast_slots();
    clock_drive(1000000, 1750000000);
  }
  void TearDown() override {
    reset_toast_slots();
    clock_release();
  }

  // What show_toast does with the slots, without the window.
  Toast* show(const char* text, int kind, int key) {
    // A merge reuses the record in its slot, so no slot is taken and nothing has to be stacked
    // again.
    int merge = find_merge_slot(kind, key);
    if (merge >= 0) {
      merge_toast(toast_slots.slots[merge], text);
      return toast_slots.slots[merge];
    }
    int evicted;
    int slot = take_toast_slot(&evicted);
    // take_toast_slot only names the toast that has to go; freeing it is left to the caller. This
    // must happen before the new toast is stored, because both can be the same slot.
    if (evicted >= 0) {
      mem_free(toast_slots.slots[evicted]);
      toast_slots.slots[evicted] = nullptr;
    }
    Toast* t = make_toast("Title", text, 0, kind, key, nullptr);
    toast_slots.slots[slot] = t;
    restack_toast_slots(WorkBottom);
    return t;
  }

  int shown() {
    int n = 0;
    for (Toast* t : toast_slots.slots) n += t != nullptr;
    return n;
  }

  // Runs the 30 ms timer until the toast is due, returning the ms it took.
  int run_until_due(Toast* t, int limit_ms = 60000) {
    int elapsed = 0;
    while (elapsed < limit_ms) {
      clock_advance(TOAST_STEP_MS);
      elapsed += TOAST_STEP_MS;
      if (toast_step(t)) return elapsed;
    }
    // Not due within the limit. No real duration can equal -1, so the comparison in the test fails
    // instead of the loop running forever.
    return -1;
  }
};

TEST_F(ToastSlotsTest, MessagesFromOneContactMergeIntoOneToast) {
  Toast* first = show("one", 3, 1001);
  clock_advance(3000);
  toast_step(first);
  show("two", 3, 1001);
  Toast* last = show("three", 3, 1001);
  EXPECT_EQ(last, first);
  EXPECT_EQ(shown(), 1);
  EXPECT_STREQ(first->text, "three");
  EXPECT_STREQ(first->title, "Title");
  // A merge leaves 7000 ms on the countdown, while an unmerged toast of the same kind is still
  // counting after 7500 ms in the hover test.
  EXPECT_EQ(first->remaining_ms, 7000);
  show("hi", 3, 1002);
  EXPECT_EQ(shown(), 2);
}

// Two separate reasons not to merge: kind 0 does not merge at all, and kind 2 does not merge while
// its key is 0, although kind and key are equal.
TEST_F(ToastSlotsTest, InformationAndKeylessToastsNeverMerge) {
  show("same", 0, 0);
  show("same", 0, 0);
  show("x", 2, 0);
  show("x", 2, 0);
  EXPECT_EQ(shown(), 4);
}

TEST_F(ToastSlotsTest, FifthToastPushesOutTheOldest) {
  // Texts, not pointers: a freed record's address may come back for the next one.
  auto texts = [] {
    std::string out;
    for (Toast* t : toast_slots.slots) out += t ? t->text : "_";
    return out;
  };
  // The clock is not advanced in this test, so the toasts cannot be told apart by time; the
  // eviction has to follow the order in which they were shown.
  for (const char* text : {"a", "b", "c", "d"}) show(text, 0, 0);
  show("e", 0, 0);
  EXPECT_EQ(texts(), "ebcd");
  // The sixth must push out "b", the oldest now, not "e" which took slot 0.
  show("f", 0, 0);
  EXPECT_EQ(texts(), "efcd");
  show("g", 0, 0);
  show("h", 0, 0);
  EXPECT_EQ(texts(), "efgh");
  show("i", 0, 0);
  EXPECT_EQ(texts(), "ifgh");
}

TEST_F(ToastSlotsTest, RestackFillsFromTheBottomInSlotOrder) {
  show("a", 0, 0);
  show("b", 0, 0);
  show("c", 0, 0);
  mem_free(toast_slots.slots[0]);
  toast_slots.slots[0] = nullptr;
  restack_toast_slots(WorkBottom);
  // Slot 0 is empty and takes no room: slot 1 moves to the bottom place at 740 - 102 = 638, and
  // slot 2 stands 98 higher, at 540.
  EXPECT_EQ(toast_slots.slots[1]->target_y, WorkBottom - 102);
  EXPECT_EQ(toast_slots.slots[2]->target_y, WorkBottom - 98 - 102);
}

TEST_F(ToastSlotsTest, MovesAThirdOfTheWayAtLeastAPixel) {
  Toast* t = show("a", 0, 0);
  t->current_y = WorkBottom;
  int target = t->target_y;  // 102 above
  toast_step(t);
  // A third of 102 is 34. Further down, a third of 2 would round to 0 and the toast would stop
  // short, hence the minimum of one pixel.
  EXPECT_EQ(t->current_y, WorkBottom - 34);
  t->current_y = target + 2;
  toast_step(t);
  EXPECT_EQ(t->current_y, target + 1);
  toast_step(t);
  EXPECT_EQ(t->current_y, target);
  toast_step(t);
  EXPECT_EQ(t->current_y, target);
}

TEST_F(ToastSlotsTest, LifetimesByKind) {
  EXPECT_EQ(run_until_due(show("info", 0, 0)), 8010);  // 8000 is reached on the step after 7980
  // 15000 is a multiple of the 30 ms step, so the toast is due exactly on step 500, without the
  // extra part of a step seen above.
  EXPECT_EQ(run_until_due(show("auth", 5, 77)), 15000);
}

TEST_F(ToastSlotsTest, HoverStopsTheCountdownAndLeavingGivesTwoSeconds) {
  Toast* t = show("a", 3, 1001);
  for (int i = 0; i < 250; i++) {  // 7.5 s
    clock_advance(TOAST_STEP_MS);
    ASSERT_FALSE(toast_step(t));
  }
  toast_mouse_enter(t);
  int left = t->remaining_ms;
  // 1000 steps are 30 s, far more than the toast had left, so a countdown that went on under the
  // mouse would end here.
  for (int i = 0; i < 1000; i++) {
    clock_advance(TOAST_STEP_MS);
    ASSERT_FALSE(toast_step(t));
  }
  EXPECT_EQ(t->remaining_ms, left);
  toast_mouse_leave(t);
  EXPECT_EQ(t->remaining_ms, 2000);
  EXPECT_EQ(run_until_due(t), 2010);
}

TEST_F(ToastSlotsTest, LeavingWithMoreThanTwoSecondsKeepsThem) {
  Toast* t = show("a", 0, 0);
  toast_mouse_enter(t);
  toast_mouse_leave(t);
  // Leaving only raises a short rest to 2000 ms; it does not lower a longer one.
  EXPECT_EQ(t->remaining_ms, 8000);
}

TEST_F(ToastSlotsTest, UpdateOfKindTakesTextKeyAndFifteenSeconds) {
  show("m", 3, 1001);
  Toast* auth = show("Request from A", 5, 1003);
  // The toast is found by its kind alone, as the key passed here differs from the one it was shown
  // with and replaces it.
  EXPECT_TRUE(update_toast_slot_of_kind(5, 1004, "Requests: 2"));
  EXPECT_STREQ(auth->text, "Requests: 2");
  EXPECT_EQ(auth->key, 1004);
  EXPECT_EQ(auth->remaining_ms, 15000);
  EXPECT_FALSE(update_toast_slot_of_kind(4, 0, "x"));
}

TEST_F(ToastSlotsTest, CloseCrossDoesNotAct) {
  EXPECT_FALSE(toast_click_acts(250, 10));
  EXPECT_FALSE(toast_click_acts(267, 0));
  EXPECT_TRUE(toast_click_acts(244, 10));  // just left of the cross area
  EXPECT_TRUE(toast_click_acts(250, 24));  // just below it
  EXPECT_TRUE(toast_click_acts(100, 50));
}

TEST_F(ToastSlotsTest, TextsAreCutToTheirFields) {
  char long_text[1000];
  mem_fill(long_text, 'x', sizeof long_text - 1);
  long_text[sizeof long_text - 1] = 0;
  // The toast is not put into a slot, so clearing the slots would not reach it and the test frees
  // it itself.
  Toast* t = make_toast(long_text, long_text, 0, 8, 0, long_text);
  EXPECT_EQ(text_length(t->title), 159);
  EXPECT_EQ(text_length(t->text), 399);
  EXPECT_EQ(text_length(t->link), 299);
  mem_free(t);
}

}  // namespace
