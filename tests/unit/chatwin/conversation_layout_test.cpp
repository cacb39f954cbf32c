/*
 * Pins down the pixel arithmetic and small decision rules of the conversation window by calling
 * its functions with plain numbers, without opening a window. Most tests walk a table of cases and
 * compare each result with a value worked out by hand, so a changed margin or size shows up as a
 * changed number. The tests share no state and can run in any order. They go from window placement
 * and inner layout through tabs, toolbar and offer bar to the Enter key and the shake.
 */
#include <gtest/gtest.h>

#include "chat/conversation_layout.h"

namespace {
// Compares the four edges exactly, with no tolerance, so a rounding difference of one pixel fails.
bool same(const UiRect& a, const UiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

// ---- Placement ---------------------------------------------------------------------------

TEST(MessageWindowPlacement, StoredGeometryIsCheckedAgainstTheWorkArea) {
  const UiRect work{0, 0, 1024, 738};
  // A width of 300 or 2000 is replaced by 520 and a height of 200 by 460, while the position is
  // kept. A position that leaves too little of the window visible is dropped and the window
  // centred: (1024 - 600) / 2 = 212 and (738 - 500) / 2 = 119. Two windows already open shift the
  // third by 2 * 24 = 48 pixels both ways.
  struct Case {
    const char* name;
    int x, y, w, h, open;
    UiRect expected;
  } cases[] = {
      {"kept", 100, 50, 600, 500, 0, {100, 50, 700, 550}},
      {"too narrow", 100, 50, 300, 500, 0, {100, 50, 620, 550}},
      {"too low", 100, 50, 600, 200, 0, {100, 50, 700, 510}},
      {"wider than the screen", 100, 50, 2000, 500, 0, {100, 50, 620, 550}},
      {"off screen to the left", -400, 50, 600, 500, 0, {212, 119, 812, 619}},
      {"at the right edge", 980, 50, 600, 500, 0, {212, 119, 812, 619}},
      {"near the bottom", 100, 690, 600, 500, 0, {212, 119, 812, 619}},
      {"third window", 100, 50, 600, 500, 2, {148, 98, 748, 598}},
  };
  for (const Case& c : cases) {
    UiRect r = place_message_window(c.x, c.y, c.w, c.h, &work, c.open);
    EXPECT_TRUE(same(r, c.expected)) << c.name << ": " << r.left << "," << r.top << "," << r.right << ","
                                     << r.bottom;
  }
}

// ---- Layout ------------------------------------------------------------------------------

TEST(MessageWindowLayout, TheHistoryViewMovesUpWithoutTabsAndOfferBar) {
  // Hiding the tabs lifts both header and history by 28 pixels. Hiding the offer bar lifts the
  // history by 36 and leaves the header alone, so with neither the history starts at 106 - 28 - 36
  // = 42.
  struct Case {
    bool tabs, offer;
    int history_top, header_top;
  } cases[] = {{true, true, 106, 30}, {true, false, 70, 30}, {false, true, 78, 2}, {false, false, 42, 2}};
  for (const Case& c : cases) {
    MessageWindowLayout l;
    layout_message_window(600, 500, c.tabs, c.offer, false, &l);
    EXPECT_EQ(l.history.top, c.history_top) << c.tabs << c.offer;
    EXPECT_EQ(l.header.top, c.header_top);
    // The bottom edge and the width are the same in all four cases: tabs and offer bar take their
    // room from the top of the history only.
    EXPECT_EQ(l.history.bottom, 500 - 122);
    EXPECT_EQ(l.history.right - l.history.left, 600 - 94);
    EXPECT_EQ(l.offer.bottom - l.offer.top, c.offer ? 32 : 0);
  }
}

TEST(MessageWindowLayout, ControlsAlongTheBottomAndTheBanner) {
  MessageWindowLayout l;
  layout_message_window(600, 500, true, false, false, &l);
  // The input starts 94 pixels above the window bottom, 500 - 94 = 406, and ends at the same right
  // edge, 512, as the send button below it. The own avatar lines up with the input's top.
  EXPECT_TRUE(same(l.input, UiRect{6, 406, 512, 468}));
  EXPECT_EQ(l.toolbar_y, 380);
  EXPECT_TRUE(same(l.send, UiRect{404, 472, 512, 497}));
  EXPECT_TRUE(same(l.status, UiRect{8, 470, 396, 498}));
  EXPECT_EQ(l.avatar_x, 524);
  EXPECT_EQ(l.contact_avatar_y, 32);
  EXPECT_EQ(l.own_avatar_y, 406);

  // A banner takes the bottom 67 pixels; narrow windows push it to the left.
  layout_message_window(600, 500, true, false, true, &l);
  // The banner is 472 pixels wide here and centred: (600 - 472) / 2 = 64.
  EXPECT_TRUE(same(l.banner, UiRect{64, 437, 536, 498}));
  // The input moves up by the full 67 pixels, from 406 to 339.
  EXPECT_EQ(l.input.top, 500 - 67 - 94);
  layout_message_window(440, 500, true, false, true, &l);
  // At 440 pixels a centred banner would begin at -16, so it starts at 4 instead and is cut to
  // 432, leaving 4 pixels on either side.
  EXPECT_TRUE(same(l.banner, UiRect{4, 437, 436, 498}));
}

// ---- Tabs --------------------------------------------------------------------------------

TEST(TabStrip, WidthsShareTheStripUpTo168) {
  EXPECT_EQ(tab_width(600, 9), 65);
  EXPECT_EQ(tab_width(600, 2), 168);
  EXPECT_EQ(tab_width(600, 1), 168);
  EXPECT_EQ(tab_width(600, 0), 168);
  // More tabs than pixels still give a width of 1, never 0.
  EXPECT_EQ(tab_width(20, 30), 1);
  // One conversation shows the strip only when the first argument asks for it; two show it
  // regardless.
  EXPECT_TRUE(tab_strip_shown(false, 2));
  EXPECT_FALSE(tab_strip_shown(false, 1));
  EXPECT_TRUE(tab_strip_shown(true, 1));
}

TEST(TabStrip, HitTestsFindTabsAndCloseBoxes) {
  // Tabs start at 6 and follow each other at the tab width, so the second begins at 6 + 65 = 71.
  // It is drawn 2 pixels narrower than its share, which leaves the gap before the next one at 136.
  UiRect second = tab_rect(1, 65);
  EXPECT_TRUE(same(second, UiRect{71, 4, 134, 28}));
  // The close box is 14 pixels square and ends 6 pixels before the tab's right edge.
  EXPECT_TRUE(same(tab_close_rect(&second, true), UiRect{114, 9, 128, 23}));
  EXPECT_TRUE(same(tab_close_rect(&second, false), UiRect{114, 10, 128, 24}));
  struct Case {
    int x, y;
    int tab;
    bool close;
  } cases[] = {
      {10, 10, 0, false}, {80, 10, 1, false}, {120, 15, 1, true}, {120, 9, 1, false},  // an inactive tab's box is one lower
      {134, 10, -1, false},                                                             // the gap between tabs
      {500, 2, -1, false},  {590, 20, -1, false},
  };
  for (const Case& c : cases) {
    bool close = false;
    // Nine tabs in 600 pixels are 65 wide and tab 0 is the active one. The last tab ends at 6 + 8
    // * 65 + 63 = 589, so x = 590 misses it, and y = 2 lies above the tabs, which begin at 4.
    int tab = tab_hit(c.x, c.y, 600, 9, 0, &close);
    EXPECT_EQ(tab, c.tab) << c.x << "," << c.y;
    EXPECT_EQ(close, c.close) << c.x << "," << c.y;
  }
  bool close = false;
  EXPECT_EQ(tab_hit(50, 10, 600, 1, 0, &close), 0);
  // A single tab is capped at 168 pixels, so the rest of the strip belongs to no tab.
  EXPECT_EQ(tab_hit(200, 10, 600, 1, 0, &close), -1);
}

TEST(TabStrip, CyclingWrapsBothWays) {
  struct Case {
    int active, count;
    bool backwards;
    int next;
  } cases[] = {{0, 3, false, 1}, {2, 3, false, 0}, {0, 3, true, 2}, {1, 3, true, 0}, {0, 1, false, 0}, {0, 1, true, 0}};
  for (const Case& c : cases) EXPECT_EQ(cycle_tab(c.active, c.count, c.backwards), c.next);
}

TEST(TabStrip, ClosingATabKeepsTheShownConversation) {
  // The remaining count is taken after the close, so the first row starts with four tabs. The
  // active index also refers to the strip before the close.
  struct Case {
    int active, closed, remaining, next;
  } cases[] = {
      {2, 0, 3, 1},   // a tab before the shown one: the same conversation, one place left
      {0, 2, 3, 0},   // a tab after it
      {1, 1, 3, 1},   // the shown one: its right neighbour takes its place
      {3, 3, 3, 2},   // the shown last one: the new last
      {0, 0, 0, -1},  // nothing left
  };
  for (const Case& c : cases)
    EXPECT_EQ(active_after_close(c.active, c.closed, c.remaining), c.next) << c.active << "," << c.closed;
}

// ---- Toolbar and offer bar ---------------------------------------------------------------

TEST(Toolbar, HiddenButtonsTakeNoPlace) {
  bool all[ToolbarButtonCount] = {true, true, true, true, true, true, true, true};
  int x[ToolbarButtonCount];
  layout_toolbar(all, x);
  // Buttons stand 28 pixels apart, with 6 more on each side of the fourth one: 62 + 34 = 96 and 96
  // + 34 = 130.
  const int expected[] = {6, 34, 62, 96, 130, 158, 186, 214};
  for (int i = 0; i < ToolbarButtonCount; ++i) EXPECT_EQ(x[i], expected[i]) << ToolbarIds[i];
  // The general chat: no wake-up, no add, no ignore.
  bool chat[ToolbarButtonCount] = {true, true, true, false, true, true, false, false};
  layout_toolbar(chat, x);
  // A hidden button gets -1. With the fourth gone its two gaps shrink to one, so the fifth moves
  // to 96 and not to 102.
  const int chat_expected[] = {6, 34, 62, -1, 96, 124, -1, -1};
  for (int i = 0; i < ToolbarButtonCount; ++i) EXPECT_EQ(x[i], chat_expected[i]) << ToolbarIds[i];
}

TEST(OfferBar, TheWidestTextThatFits) {
  // Index i of each array is the text width in wording i. The add button is its text plus 40
  // pixels and the block button its text plus 22.
  const int add[3] = {80, 20, 20}, block[3] = {30, 30, 30}, text[3] = {120, 120, 90};
  // Variant 0 needs 120 (add) + 52 (block) + 120 + 75 = 367 pixels.
  struct Case {
    // The bar must be wider than the sum, so exactly 367 already falls to variant 1. That one
    // needs 60 + 52 + 120 + 75 = 307, so 300 falls to variant 2, which is also used when nothing
    // fits, as at 100.
    int bar;
    int variant, add_width, block_width;
  } cases[] = {{400, 0, 120, 52}, {367, 1, 60, 52}, {300, 2, 60, 52}, {100, 2, 60, 52}};
  for (const Case& c : cases) {
    int a = 0, b = 0;
    EXPECT_EQ(offer_variant(add, block, text, c.bar, &a, &b), c.variant) << c.bar;
    EXPECT_EQ(a, c.add_width);
    EXPECT_EQ(b, c.block_width);
  }
}

// ---- Keys --------------------------------------------------------------------------------

TEST(InputKeys, EnterByTheEnterSendsSetting) {
  // Ctrl outweighs Shift in both modes. The key is swallowed when it sends or inserts a line
  // itself, and passed on when the default action is left to handle it.
  struct Case {
    bool enter_sends, ctrl, shift;
    EnterAction action;
    bool swallow;
  } cases[] = {
      {true, false, false, EnterSend, true},      {true, true, false, EnterNewLine, true},
      {true, false, true, EnterDefault, false},   {true, true, true, EnterNewLine, true},
      {false, false, false, EnterDefault, false}, {false, true, false, EnterSend, true},
      {false, false, true, EnterDefault, false},  {false, true, true, EnterSend, true},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected value makes the check fail if the function leaves
    // the output unwritten.
    bool swallow = !c.swallow;
    EXPECT_EQ(enter_key_action(c.enter_sends, c.ctrl, c.shift, &swallow), c.action)
        << c.enter_sends << c.ctrl << c.shift;
    EXPECT_EQ(swallow, c.swallow) << c.enter_sends << c.ctrl << c.shift;
  }
}

// ---- Shake -------------------------------------------------------------------------------

TEST(WakeUpShake, AlternatesAroundHome) {
  const int dx[] = {-6, 6, -6, 6, -6, 6, -6, 6, -6, 6};  // n = 10 .. 1
  const int dy[] = {-3, 3, 3, -3, -3, 3, 3, -3, -3, 3};
  // The step counts down, so index 0 belongs to n = 10. The horizontal sign flips on every step
  // and the vertical one on every second, giving a pattern that repeats after four steps.
  for (int n = ShakeSteps; n >= 1; --n) {
    int x = 0, y = 0;
    shake_offset(n, &x, &y);
    EXPECT_EQ(x, dx[ShakeSteps - n]) << n;
    EXPECT_EQ(y, dy[ShakeSteps - n]) << n;
  }
}
