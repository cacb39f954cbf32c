// The arithmetic of the look: gradient bands, arrows, button colours and
// placement, the dialog button re-flow, centring and the tool button's states.
#include "ui/geometry.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

// ---- Gradients ---------------------------------------------------------------------------

std::vector<GradientBand> bands_over(int span) {
  std::vector<GradientBand> out;
  int band = vertical_band_height(span);
  for (int y = 0; y < span; y += band) out.push_back(gradient_band_at({0, 0, 0}, {130, 65, 255}, span, band, y));
  return out;
}

TEST(Gradient, BandsAreOnePixelUpTo64AndTwoAbove_LastOneClipped) {
  struct Case {
    int span, bands, last_height;
  } cases[] = {{1, 1, 1}, {64, 64, 1}, {65, 33, 1}, {66, 33, 2}, {200, 100, 2}};
  for (const Case& c : cases) {
    std::vector<GradientBand> bands = bands_over(c.span);
    ASSERT_EQ((int)bands.size(), c.bands) << c.span;
    EXPECT_EQ(bands.front().from, 0);
    EXPECT_EQ(bands.back().to, c.span) << c.span;
    // With a span of 65 the last band starts at 64 and is clipped to one pixel; with 66 it has its
    // full two.
    EXPECT_EQ(bands.back().to - bands.back().from, c.last_height) << c.span;
    // Each band must start exactly where the one before it ended, so no row is skipped or painted
    // twice.
    for (size_t i = 1; i < bands.size(); i++) ASSERT_EQ(bands[i].from, bands[i - 1].to) << c.span;
  }
  EXPECT_TRUE(bands_over(0).empty());
}

TEST(Gradient, ChannelsMovePerChannelAndTruncateTowardZero) {
  UiColor top = {10, 0, 255}, bottom = {0, 9, 0};
  // Falling channels truncate toward zero, not down: 10 - 10 * 1 / 3 is 7, never 6.
  UiColor c = gradient_color(top, bottom, 1, 3);
  EXPECT_EQ(c.red, 7);
  EXPECT_EQ(c.green, 3);
  EXPECT_EQ(c.blue, 170);
  UiColor first = gradient_color(top, bottom, 0, 3);
  EXPECT_EQ(first.red, 10);
  EXPECT_EQ(first.blue, 255);
  // The last band never reaches the end colour: y stays below the span.
  UiColor last = gradient_color({0, 0, 0}, {100, 100, 100}, 63, 64);
  EXPECT_EQ(last.red, 98);
}

// ---- Arrows --------------------------------------------------------------------------------

std::set<std::pair<int, int>> arrow_pixels(int direction) {
  std::set<std::pair<int, int>> pixels;
  for (int k = 0; k < 4; k++) {
    int x1, y1, x2, y2;
    arrow_line(direction, 10, 10, k, &x1, &y1, &x2, &y2);
    if (y1 == y2) {
      for (int x = x1; x < x2; x++) pixels.insert({x, y1});
    } else {
      // A line that is not horizontal has to be vertical; a slanted one would make the pixel count
      // meaningless.
      EXPECT_EQ(x1, x2);
      for (int y = y1; y < y2; y++) pixels.insert({x1, y});
    }
  }
  return pixels;
}

TEST(Arrow, EachDirectionIsASixteenPixelTriangleWithItsPointThatWay) {
  struct Case {
    int direction;
    std::pair<int, int> point;   // the single pixel of the tip
    std::pair<int, int> corner;  // one end of the 7-pixel base
  } cases[] = {
      {ARROW_DOWN, {10, 13}, {7, 10}},
      {ARROW_UP, {10, 10}, {7, 13}},
      {ARROW_RIGHT, {13, 10}, {10, 7}},
      {ARROW_LEFT, {10, 10}, {13, 7}},
  };
  for (const Case& c : cases) {
    std::set<std::pair<int, int>> pixels = arrow_pixels(c.direction);
    EXPECT_EQ(pixels.size(), 16u) << c.direction;  // 7 + 5 + 3 + 1
    EXPECT_TRUE(pixels.count(c.point)) << c.direction;
    EXPECT_TRUE(pixels.count(c.corner)) << c.direction;
  }
  // Down and up are mirror images over the same four rows.
  std::set<std::pair<int, int>> down = arrow_pixels(ARROW_DOWN), up = arrow_pixels(ARROW_UP);
  // The rows are 10 to 13, so 23 - y swaps 10 with 13 and 11 with 12 while the column stays.
  for (auto p : down) EXPECT_TRUE(up.count({p.first, 23 - p.second})) << p.first << "," << p.second;
}

// ---- Push buttons ----------------------------------------------------------------------------

bool same(UiColor a, UiColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The rows combine flags to fix the order of precedence: pressed with hot takes the pressed fill
// but keeps the hot border, and disabled with focused takes the disabled border and text.
TEST(PushButton, PressedWinsOverHotAndBordersFollowDisabledThenHotOrFocus) {
  struct Case {
    int flags;
    UiColor top_from, border, text;
  } cases[] = {
      {0, {255, 255, 255}, {112, 140, 180}, {20, 30, 50}},
      {BUTTON_HOT, {255, 255, 255}, {60, 120, 200}, {20, 30, 50}},
      {BUTTON_FOCUSED, {255, 255, 255}, {60, 120, 200}, {20, 30, 50}},
      {BUTTON_PRESSED | BUTTON_HOT, {196, 216, 240}, {60, 120, 200}, {20, 30, 50}},
      {BUTTON_DISABLED | BUTTON_FOCUSED, {255, 255, 255}, {190, 196, 206}, {150, 156, 166}},
  };
  for (const Case& c : cases) {
    PushButtonColors colors = push_button_colors(c.flags);
    EXPECT_TRUE(same(colors.top_from, c.top_from)) << c.flags;
    EXPECT_TRUE(same(colors.border, c.border)) << c.flags;
    EXPECT_TRUE(same(colors.text, c.text)) << c.flags;
  }
  EXPECT_TRUE(same(push_button_colors(BUTTON_HOT).bottom_from, {208, 230, 252}));
  EXPECT_TRUE(same(push_button_colors(BUTTON_PRESSED).bottom_to, {190, 214, 244}));
  EXPECT_TRUE(same(push_button_colors(0).top_to, {240, 245, 251}));
}

TEST(PushButton, CaptionAloneIsCentred_IconAloneIsCentred_BothShareTheCentre) {
  UiRect rect = {10, 0, 110, 23};
  int icon_x, text_x;
  push_button_content(&rect, 40, false, &icon_x, &text_x);
  // The rectangle is 100 wide and starts at 10, so a 40-pixel caption leaves (100 - 40) / 2 = 30
  // on each side. The offset is added to the left edge, not counted from 0.
  EXPECT_EQ(text_x, 10 + 30);
  // A caption width of 0 leaves no gap after the icon, so the 20-pixel icon is centred on its own.
  push_button_content(&rect, 0, true, &icon_x, &text_x);
  EXPECT_EQ(icon_x, 10 + 40);  // (100 - 20) / 2
  push_button_content(&rect, 40, true, &icon_x, &text_x);
  // The 64 is the icon's 20, a gap of 4 and the caption's 40; the same 20 + 4 gives the caption's
  // offset from the icon.
  EXPECT_EQ(icon_x, 10 + 18);  // (100 - 64) / 2
  EXPECT_EQ(text_x, icon_x + 24);
}

TEST(PushButton, NeededWidthAddsRoomForTheCaptionButNeverShrinks) {
  struct Case {
    int width, caption, needed;
  } cases[] = {{75, 20, 75}, {75, 60, 86}, {31, 10, 36}, {30, 10, 30}, {30, 20, 34}, {20, 30, 44}};
  // The margin depends on the present width: 26 in the rows from 31 up and 14 in those of 30 and
  // below. So 31 with a caption of 10 needs 36, while 30 with the same caption needs only 24 and
  // stays at 30.
  for (const Case& c : cases) EXPECT_EQ(needed_button_width(c.width, c.caption), c.needed) << c.width << " " << c.caption;
}

// ---- Re-flow --------------------------------------------------------------------------------

ButtonBox box(int id, int left, int top, int width, int height, int needed) {
  return ButtonBox{id, left, top, left + width, top + height, needed};
}

TEST(Reflow, OkAndCancelAtTheBottomRightWidenAndStayRightAligned) {
  // A 300-pixel dialog; "OK" needs 80 (bold caption + 26), "Cancel" 90.
  ButtonBox boxes[] = {box(0, 134, 200, 75, 23, 80), box(1, 215, 200, 75, 23, 90)};
  // The rightmost button keeps its right edge and grows leftward: 290 - 90 = 200. The next one
  // ends 6 pixels before that, at 194, and starts at 194 - 80 = 114.
  reflow_button_rows(boxes, 2, 300);
  EXPECT_EQ(boxes[1].right, 290);
  EXPECT_EQ(boxes[1].left, 200);
  EXPECT_EQ(boxes[0].right, 194);  // 6 pixels before "Cancel"
  EXPECT_EQ(boxes[0].left, 114);
}

TEST(Reflow, DefaultsKeepsItsLeftEdgeWhileThePairKeepsTheRightEdge) {
  // The tops 300, 302 and 299 differ by at most 3, so the three still count as one row. Only the
  // last two belong to the group at the right edge.
  ButtonBox boxes[] = {box(0, 8, 300, 75, 23, 95), box(1, 170, 302, 75, 23, 80), box(2, 251, 299, 75, 23, 90)};
  reflow_button_rows(boxes, 3, 334);
  EXPECT_EQ(boxes[0].left, 8);
  EXPECT_EQ(boxes[0].right, 103);
  // The pair is laid out from the right: 326 - 90 = 236, then 236 - 6 = 230 and 230 - 80 = 150.
  // The first button grows the other way, from 8 to 103.
  EXPECT_EQ(boxes[2].right, 326);
  EXPECT_EQ(boxes[2].left, 236);
  EXPECT_EQ(boxes[1].right, 230);
  EXPECT_EQ(boxes[1].left, 150);
}

TEST(Reflow, LeftRowsFlowRightwardAndRowsFurtherThanSixPixelsApartAreSeparate) {
  // Two rows in a wide dialog, no button near the right edge.
  ButtonBox boxes[] = {box(0, 10, 10, 60, 23, 70), box(1, 72, 14, 60, 23, 60), box(2, 10, 40, 60, 23, 90),
                       box(3, 75, 40, 60, 23, 60)};
  // Tops 10 and 14 form one row and 40 starts another. In the first row the left button ends at 10
  // + 70 = 80, so its neighbour moves from 72 to 86; in the second, 10 + 90 = 100 moves the
  // neighbour to 106.
  reflow_button_rows(boxes, 4, 600);
  EXPECT_EQ(boxes[0].left, 10);
  EXPECT_EQ(boxes[1].left, 86);  // pushed to 6 pixels after the widened first one
  EXPECT_EQ(boxes[2].right, 100);
  EXPECT_EQ(boxes[3].left, 106);
  // The second row did not join the first: its tops are untouched.
  EXPECT_EQ(boxes[2].top, 40);
}

TEST(Reflow, ARightClusterThatWouldStartLeftOfSixIsShiftedBack) {
  ButtonBox boxes[] = {box(0, 20, 10, 50, 23, 70), box(1, 74, 10, 50, 23, 70)};
  // Laid out from the right edge at 124, the buttons would start at 54 and at 54 - 6 - 70 = -22.
  // Both then move right by 28, which puts the first at 6 and the second at 82 and keeps the gap
  // and the widths.
  reflow_button_rows(boxes, 2, 130);
  EXPECT_EQ(boxes[0].left, 6);
  EXPECT_EQ(boxes[1].left, 82);
  EXPECT_EQ(boxes[1].right - boxes[1].left, 70);
}

TEST(Reflow, AButtonLowerThan23PixelsGrowsAroundItsOldMiddle) {
  ButtonBox b = box(0, 10, 100, 60, 12, 60);
  // Eleven pixels are missing, and half of that, cut to 5, goes above: 100 - 5 = 95, and 95 + 23 =
  // 118. A button that is already taller is left as it is.
  normalize_button_height(&b);
  EXPECT_EQ(b.top, 95);
  EXPECT_EQ(b.bottom, 118);
  ButtonBox tall = box(0, 10, 100, 60, 30, 60);
  normalize_button_height(&tall);
  EXPECT_EQ(tall.top, 100);
  EXPECT_EQ(tall.bottom, 130);
}

// ---- Placement -------------------------------------------------------------------------------

TEST(Placement, RightHalfButtonsKeepTheirDistanceFromTheRightEdge) {
  int anchor = right_anchor_for(400, 400, 300, 375);
  // The anchor is the distance to the right edge plus one: 400 - 375 + 1 = 26. The extra one keeps
  // 0 free to mean "not anchored", even for a button that touches the edge. Placing it takes the
  // one off again: 500 - 25 - 75 = 400.
  EXPECT_EQ(anchor, 26);
  // The dialog grows by 100 pixels: the button follows the edge.
  EXPECT_EQ(anchored_left(500, anchor, 300, 75), 400);
  // This button lies in the left half, so it gets 0 and keeps its left position of 150 at any
  // width.
  EXPECT_EQ(right_anchor_for(400, 400, 150, 225), 0);
  EXPECT_EQ(anchored_left(500, 0, 150, 75), 150);
}

TEST(Placement, CentredOverTheReferenceAndKeptInsideTheWorkArea) {
  UiRect work = {0, 0, 1024, 740};
  UiRect owner = {100, 100, 500, 400};
  int x, y;
  // The owner's middle is (300, 250); taking off half of 200 x 100 gives (200, 200).
  center_in(&owner, &work, 200, 100, &x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200);
  UiRect near_corner = {900, 650, 1100, 800};
  // Centring alone would give (850, 625). The far edges must stay within 1024 x 740, so x is held
  // at 1024 - 300 and y at 740 - 200.
  center_in(&near_corner, &work, 300, 200, &x, &y);
  EXPECT_EQ(x, 724);
  EXPECT_EQ(y, 540);
  UiRect off_left = {-400, -300, -100, -100};
  // Centring gives (-350, -250), and both are raised to the edge of the work area.
  center_in(&off_left, &work, 200, 100, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Larger than the work area: the top-left corner stays visible.
  center_in(&work, &work, 2000, 1000, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// ---- Tool button -----------------------------------------------------------------------------

struct Step {
  int event;
  bool inside;
  int actions;  // exactly these
};

// Feeds the events to one state in order, so each expected value depends on all the steps before
// it. After a failure, look at the first step reported, since later ones may only follow from it.
void run_steps(const std::vector<Step>& steps, ToolButtonState* state) {
  for (size_t i = 0; i < steps.size(); i++) {
    EXPECT_EQ(tool_button_event(state, steps[i].event, steps[i].inside), steps[i].actions) << "step " << i;
  }
}

TEST(ToolButton, AClickInsideReleasesTheCaptureAndSendsTheCommand) {
  // A zeroed state is a button that is neither hot, pressed nor captured. The first move asks for
  // leave tracking and a repaint; the second changes nothing and must ask for nothing, or every
  // mouse move would repaint.
  ToolButtonState state = {};
  run_steps({{TOOL_MOUSE_MOVE, true, TOOL_TRACK_LEAVE | TOOL_REPAINT},
             {TOOL_MOUSE_MOVE, true, 0},
             {TOOL_BUTTON_DOWN, true, TOOL_CAPTURE | TOOL_REPAINT},
             {TOOL_BUTTON_UP, true, TOOL_RELEASE | TOOL_REPAINT | TOOL_COMMAND}},
            &state);
  EXPECT_FALSE(state.pressed);
  EXPECT_FALSE(state.captured);
  EXPECT_TRUE(state.hot);
}

TEST(ToolButton, ReleasingOutsideRepaintsUnpressedAndSendsNoCommand) {
  // No move comes before the press here, so a press must work on a button that never became hot.
  ToolButtonState state = {};
  run_steps({{TOOL_BUTTON_DOWN, true, TOOL_CAPTURE | TOOL_REPAINT},
             {TOOL_BUTTON_UP, false, TOOL_RELEASE | TOOL_REPAINT}},
            &state);
  EXPECT_FALSE(state.pressed);
}

TEST(ToolButton, TheCaptureIsReleasedOnButtonUpEvenAfterTheMouseLeft) {
  // Leaving drops the press but not the capture. The release must therefore still ask for
  // TOOL_RELEASE, or the button would hold the mouse for good, but it must not send the command.
  ToolButtonState state = {};
  run_steps({{TOOL_MOUSE_MOVE, true, TOOL_TRACK_LEAVE | TOOL_REPAINT},
             {TOOL_BUTTON_DOWN, true, TOOL_CAPTURE | TOOL_REPAINT},
             {TOOL_MOUSE_LEAVE, false, TOOL_REPAINT},
             {TOOL_BUTTON_UP, false, TOOL_RELEASE | TOOL_REPAINT},
             // The next click works as any first click.
             {TOOL_MOUSE_MOVE, true, TOOL_TRACK_LEAVE | TOOL_REPAINT},
             {TOOL_BUTTON_DOWN, true, TOOL_CAPTURE | TOOL_REPAINT},
             {TOOL_BUTTON_UP, true, TOOL_RELEASE | TOOL_REPAINT | TOOL_COMMAND}},
            &state);
  // Coming back over the button after a leave does not make the old press count.
  ToolButtonState again = {};
  run_steps({{TOOL_BUTTON_DOWN, true, TOOL_CAPTURE | TOOL_REPAINT},
             {TOOL_MOUSE_LEAVE, false, TOOL_REPAINT},
             {TOOL_MOUSE_MOVE, true, TOOL_TRACK_LEAVE | TOOL_REPAINT},
             {TOOL_BUTTON_UP, true, TOOL_RELEASE | TOOL_REPAINT}},
            &again);
}

TEST(ToolButton, LosingTheCaptureToAnotherWindowDropsThePress) {
  ToolButtonState state = {};
  // Once the capture has gone elsewhere there is nothing left to release, so the later button-up
  // asks for no action at all, even inside the button.
  run_steps({{TOOL_BUTTON_DOWN, true, TOOL_CAPTURE | TOOL_REPAINT},
             {TOOL_CAPTURE_LOST, false, TOOL_REPAINT},
             {TOOL_BUTTON_UP, true, 0}},
            &state);
  EXPECT_FALSE(state.pressed);
  EXPECT_FALSE(state.captured);
}

}  // namespace
