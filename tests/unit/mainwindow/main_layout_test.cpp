// The main window's geometry at several sizes, its simulated frame, the own
// number with dashes and the mail badge.
#include <gtest/gtest.h>

#include "foundation/texts.h"
#include "mainwindow/main_layout.h"

namespace {

// A failure is reported at the lines in here, not at the caller, so `what` has to name the
// rectangle.
void expect_rect(const UiRect& r, int left, int top, int right, int bottom, const char* what) {
  EXPECT_EQ(r.left, left) << what;
  EXPECT_EQ(r.top, top) << what;
  EXPECT_EQ(r.right, right) << what;
  EXPECT_EQ(r.bottom, bottom) << what;
}

TEST(MainLayout, ToolbarWidthsAtSeveralSizes) {
  struct {
    // 46 is the ceiling: the button keeps it from 219 up to 600 and shrinks in the narrower
    // windows.
    int width, button;
  } cases[] = {{230, 46}, {221, 46}, {220, 46}, {219, 46}, {216, 45}, {200, 41}, {600, 46}};
  for (auto& c : cases) EXPECT_EQ(toolbar_button_width(c.width), c.button) << c.width;

  MainLayout l;
  compute_main_layout(200, 400, &l);
  for (int k = 0; k < 4; k++) {
    // The step of 43 is the 41-pixel button plus a gap of 2. Indexing with `+ k` relies on the
    // four toolbar regions having consecutive numbers, starting at REGION_ADD_CONTACT.
    int left = 25 + k * 43;
    expect_rect(l.regions[REGION_ADD_CONTACT + k], left, 33, left + 41, 73, "toolbar at 200");
  }
}

TEST(MainLayout, RegionsFollowTheWindowSize) {
  MainLayout l;
  compute_main_layout(230, 580, &l);
  expect_rect(l.regions[REGION_MINIMIZE], 182, 8, 201, 26, "minimise");
  expect_rect(l.regions[REGION_CLOSE], 204, 8, 223, 26, "close");
  // Third button, at full width: the step is 46 + 2 = 48, so it spans 121 to 167.
  expect_rect(l.regions[REGION_MAIL], 25 + 2 * 48, 33, 25 + 2 * 48 + 46, 73, "mail");
  expect_rect(l.regions[REGION_STATUS], 7, 78, 223, 102, "status");
  expect_rect(l.regions[REGION_NUMBER], 66, 154, 223, 175, "number");
  expect_rect(l.regions[REGION_SYSTEM_BAR], 7, 522, 223, 543, "bar");
  expect_rect(l.regions[REGION_MENU], 7, 548, 78, 572, "menu");
  expect_rect(l.regions[REGION_SEARCH_PEOPLE], 195, 548, 223, 572, "search people");
  expect_rect(l.list, 7, 175, 223, 520, "list");
  expect_rect(l.search, 82, 549, 191, 571, "search box");

  // Growing by 170 by 120 shifts what hangs on the right or bottom edge by that much: the close
  // button goes from 204 to 374 and the bar from 522 to 642. The list keeps its top at 175 and
  // stretches.
  compute_main_layout(400, 700, &l);
  expect_rect(l.regions[REGION_CLOSE], 374, 8, 393, 26, "close at 400");
  expect_rect(l.regions[REGION_SYSTEM_BAR], 7, 642, 393, 663, "bar at 700");
  expect_rect(l.list, 7, 175, 393, 640, "list at 400x700");
}

TEST(MainLayout, HitTestsInIndexOrder) {
  MainLayout l;
  compute_main_layout(230, 580, &l);
  // Left edges belong to a region, right edges do not: x 73 already hits the second button, while
  // 72 falls in the gap after the first, which ends at 71. The last point lies inside the list,
  // which is not a region and so gives -1.
  struct {
    int x, y, region;
  } cases[] = {{190, 15, REGION_MINIMIZE}, {210, 15, REGION_CLOSE}, {20, 15, REGION_TITLE},
               {86, 15, -1},  // right edge is outside
               {10, 50, REGION_PANEL_TOGGLE}, {30, 50, REGION_ADD_CONTACT}, {72, 50, -1},  // gap
               {73, 50, REGION_FIND_PEOPLE}, {100, 90, REGION_STATUS}, {20, 120, REGION_AVATAR},
               {100, 110, REGION_NICK}, {100, 130, REGION_STATUS_MESSAGE}, {10, 160, REGION_ALL_TAB},
               {40, 160, REGION_ONLINE_TAB}, {150, 160, REGION_NUMBER}, {100, 530, REGION_SYSTEM_BAR},
               {20, 560, REGION_MENU}, {200, 560, REGION_SEARCH_PEOPLE}, {120, 300, -1}};
  for (auto& c : cases) EXPECT_EQ(main_region_at(&l, c.x, c.y), c.region) << c.x << "," << c.y;
}

TEST(MainLayout, PressAndReleaseRegions) {
  for (int r = 0; r < REGION_COUNT; r++) {
    bool press = r == REGION_TITLE || r == REGION_STATUS || r == REGION_SYSTEM_BAR || r == REGION_MENU;
    EXPECT_EQ(region_acts_on_press(r), press) << r;
    EXPECT_EQ(region_shows_hand(r), r != REGION_TITLE) << r;
  }
  // -1 is what main_region_at returns for a miss, so its result can be passed on without a check.
  EXPECT_FALSE(region_shows_hand(-1));
}

TEST(MainLayout, TooltipsForEveryRegionButTheNick) {
  english = true;
  for (int r = 0; r < REGION_COUNT; r++) {
    if (r == REGION_NICK) {
      EXPECT_EQ(region_tooltip(r), nullptr);
    } else {
      ASSERT_NE(region_tooltip(r), nullptr) << r;
    }
  }
  EXPECT_STREQ(region_tooltip(REGION_CLOSE), "Close to tray (Zorvi stays online)");
  EXPECT_STREQ(region_tooltip(REGION_NUMBER), "Your Zorvi number (click to copy)");
  english = false;
  // Requires a text other than the English one, without fixing the Russian wording.
  EXPECT_STRNE(region_tooltip(REGION_CLOSE), "Close to tray (Zorvi stays online)");
  english = true;
}

TEST(MainLayout, SimulatedFrame) {
  MainLayout l;
  compute_main_layout(230, 580, &l);
  // Corners win over edges and reach further along them: x 9 still counts as top left, and x 220
  // of 230 as bottom right. The bottom border includes y 576, four pixels from the end. The
  // caption stops before y 30, and the title and the two buttons inside it stay client area so
  // that they get their own clicks.
  struct {
    int x, y, hit;
  } cases[] = {
      {0, 0, FRAME_TOP_LEFT},      {9, 3, FRAME_TOP_LEFT},      {221, 0, FRAME_TOP_RIGHT},
      {100, 2, FRAME_TOP},         {2, 300, FRAME_LEFT},        {227, 300, FRAME_RIGHT},
      {5, 577, FRAME_BOTTOM_LEFT}, {220, 576, FRAME_BOTTOM_RIGHT}, {100, 577, FRAME_BOTTOM},
      {100, 576, FRAME_BOTTOM},    {100, 20, FRAME_CAPTION},    {20, 20, FRAME_CLIENT},  // title
      {190, 15, FRAME_CLIENT},     {210, 15, FRAME_CLIENT},     {100, 29, FRAME_CAPTION},
      {100, 30, FRAME_CLIENT},     {100, 300, FRAME_CLIENT},
  };
  for (auto& c : cases) EXPECT_EQ(main_frame_hit(&l, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(MainLayout, NumberWithDashes) {
  struct {
    int uin;
    const char* text;
  } cases[] = {{12345, "12-345"}, {123456, "123-456"}, {123456789, "123-456-789"}, {1000, "1-000"},
               {999, "999"},      {7, "7"},           {2147483647, "2-147-483-647"}, {0, "0"}};
  char out[24];
  for (auto& c : cases) {
    uin_with_dashes(c.uin, out, sizeof out);
    EXPECT_STREQ(out, c.text);
  }
  // Six bytes hold five characters and the terminator, so the number is cut in the middle of a
  // group.
  uin_with_dashes(123456789, out, 6);
  EXPECT_STREQ(out, "123-4");
}

TEST(MainLayout, MailBadge) {
  char text[8];
  mail_badge_text(100, text, sizeof text);
  EXPECT_STREQ(text, "99+");
  mail_badge_text(99, text, sizeof text);
  EXPECT_STREQ(text, "99");
  mail_badge_text(5, text, sizeof text);
  EXPECT_STREQ(text, "5");

  UiRect button = {121, 33, 167, 73};
  // The box is the text width plus 4 on either side, centred 9 pixels in from the button's right
  // edge, with the half width rounded down (5 gives 2). That would make 13 here, so the 15 shows a
  // minimum width. A 17-pixel text gives 25 and sticks out 4 pixels past the button.
  UiRect one = mail_badge_box(&button, 5);
  EXPECT_EQ(one.right - one.left, 15);
  EXPECT_EQ(one.left, 167 - 9 - 2 - 4);
  EXPECT_EQ(one.top, 34);
  EXPECT_EQ(one.bottom, 48);
  UiRect wide = mail_badge_box(&button, 17);
  EXPECT_EQ(wide.left, 167 - 9 - 8 - 4);
  EXPECT_EQ(wide.right, 167 - 9 - 8 + 17 + 4);
}

TEST(MainLayout, OffScreenCorrection) {
  // On a 1024 by 768 screen, 40 pixels must stay visible at the left, right and bottom: a right
  // edge at 40 passes and 39 fails, a left edge at 984 passes and 985 fails, a top at 728 passes
  // and 729 fails. The top is stricter, with at most 10 pixels allowed above the screen.
  struct {
    UiRect window;
    bool off;
  } cases[] = {
      {{100, 100, 330, 680}, false}, {{-191, 100, 39, 680}, true}, {{-190, 100, 40, 680}, false},
      {{985, 100, 1215, 680}, true}, {{984, 100, 1214, 680}, false}, {{100, -11, 330, 569}, true},
      {{100, -10, 330, 570}, false}, {{100, 729, 330, 1309}, true}, {{100, 728, 330, 1308}, false},
  };
  for (auto& c : cases) EXPECT_EQ(main_window_off_screen(&c.window, 0, 0, 1024, 768), c.off) << c.window.left << "," << c.window.top;
}

}  // namespace
