// The theme under Wine, with the generated art linked in: every strip at its
// cell size and count with an exact mask, the pictures, the fonts, and the
// painting primitives read back pixel by pixel from an off-screen surface.
#include "ui/theme.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "foundation/text.h"
#include "foundation/wide_binding.h"

namespace {

// A 24-bit top-down surface whose pixels the test reads directly.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // Points into memory owned by the DIB section, so it is valid only while the bitmap lives and is
  // not freed separately.
  unsigned char* bits = nullptr;
  int width = 0, height = 0, stride = 0;
  Surface(int w, int h, COLORREF fill) : width(w), height(h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes row 0 the top one, which lets `at` find a row as `y * stride`
    // without flipping it.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // DIB rows are padded to a multiple of four bytes. A width of 30 needs 90 bytes, and (90 + 3)
    // & ~3 gives 92.
    stride = (w * 3 + 3) & ~3;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT r = {0, 0, w, h};
    fill_solid(dc, &r, fill);
  }
  ~Surface() {
    // The bitmap must be out of the context before it is deleted, because GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // GDI may batch drawing calls, so they are flushed before the memory is read; otherwise the
  // bytes could predate the last draw. Pixels are stored blue, green, red, hence the reversed
  // indexes. Coordinates are not checked and must lie inside the surface.
  COLORREF at(int x, int y) {
    GdiFlush();
    const unsigned char* p = bits + y * stride + x * 3;
    return RGB(p[2], p[1], p[0]);
  }
};

// The theme is global and built once for the whole suite, so a test that changes it has to put it
// back before it ends.
struct ThemeTest : ::testing::Test {
  static void SetUpTestSuite() {
    bind_wide_functions();
    // The font settings are blanked before the theme is built, so the font test can expect the
    // default message font whatever the settings held before.
    settings.font_face[0] = 0;
    settings.font_size = 0;
    settings.font_bold = 0;
    init_theme(GetModuleHandleA(nullptr));
  }
  static void TearDownTestSuite() { release_theme(); }
};

struct StripCase {
  const char* name;
  // A pointer to member rather than a handle: the table is initialised before the suite sets up
  // the theme, so the handle has to be looked up when a test runs.
  HIMAGELIST Theme::*list;
  int resource, cell, cells;
};
// The two numbers are the edge of a square cell in pixels and the count of cells. Their product is
// the expected bitmap width, for example 16 * 51 = 816 for menu_icons.
const StripCase STRIPS[] = {
    {"status_icons", &Theme::status_icons, ART_STATUS_ICONS, 16, 16},
    {"menu_icons", &Theme::menu_icons, ART_MENU_ICONS, 16, 51},
    {"menu_icons_large", &Theme::menu_icons_large, ART_MENU_ICONS_LARGE, 32, 51},
    {"button_icons", &Theme::button_icons, ART_BUTTON_ICONS, 20, 19},
    {"smiley_icons", &Theme::smiley_icons, ART_SMILEY_ICONS, 20, 20},
    {"delivery_marks", &Theme::delivery_marks, ART_DELIVERY_MARKS, 12, 4},
    {"close_marks", &Theme::close_marks, ART_CLOSE_MARKS, 8, 3},
};

TEST_F(ThemeTest, EveryStripHasItsCellSizeAndCount) {
  for (const StripCase& s : STRIPS) {
    HIMAGELIST list = theme.*(s.list);
    ASSERT_NE(list, nullptr) << s.name;
    EXPECT_EQ(ImageList_GetImageCount(list), s.cells) << s.name;
    int w = 0, h = 0;
    ImageList_GetIconSize(list, &w, &h);
    EXPECT_EQ(w, s.cell) << s.name;
    EXPECT_EQ(h, s.cell) << s.name;
  }
}

// Draws every cell over two backgrounds: where the bitmap is magenta the
// background must show, everywhere else exactly the bitmap's own colour.
TEST_F(ThemeTest, MasksAreExactAndNoVisiblePixelIsABlendWithMagenta) {
  for (const StripCase& s : STRIPS) {
    // LR_CREATEDIBSECTION keeps the resource's own pixel format and makes its bits readable
    // through GetObject. An ordinary load would convert the colours to the display's format, and
    // exact comparison would lose its meaning.
    HBITMAP source = (HBITMAP)LoadImageA(theme.instance, MAKEINTRESOURCEA(s.resource), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION);
    ASSERT_NE(source, nullptr) << s.name;
    DIBSECTION dib = {};
    GetObjectA(source, sizeof dib, &dib);
    // The reader below steps three bytes per pixel, so any other depth has to stop the test here.
    ASSERT_EQ(dib.dsBm.bmBitsPixel, 24) << s.name;
    int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight;
    EXPECT_EQ(width, s.cell * s.cells) << s.name;
    const unsigned char* bits = (const unsigned char*)dib.dsBm.bmBits;
    int stride = dib.dsBm.bmWidthBytes;
    auto source_at = [&](int x, int y) {
      const unsigned char* p = bits + (height - 1 - y) * stride + x * 3;  // bottom-up
      return RGB(p[2], p[1], p[0]);
    };
    // Two unlike backgrounds are used because an opaque pixel where the mask should be could match
    // one of them by chance, but not both.
    const COLORREF backgrounds[] = {RGB(238, 244, 252), RGB(10, 20, 30)};
    for (COLORREF background : backgrounds) {
      Surface surface(width, height, background);
      // Cells are drawn side by side at their places in the bitmap, so the same x and y address
      // both the source and the surface.
      for (int i = 0; i < s.cells; i++) draw_strip_icon(theme.*(s.list), i, surface.dc, i * s.cell, 0);
      int opaque = 0;
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          COLORREF want = source_at(x, y);
          bool masked = want == RGB(255, 0, 255);
          if (!masked) {
            opaque++;
            int r = GetRValue(want), g = GetGValue(want), b = GetBValue(want);
            // Catches strongly pinkish pixels left by smoothing against the magenta key: (200, 60,
            // 200) fails, while pure magenta never gets here because it counts as masked.
            ASSERT_FALSE(r > 180 && b > 180 && g < 100) << s.name << " blended edge at " << x << "," << y;
          }
          ASSERT_EQ(surface.at(x, y), masked ? background : want) << s.name << " at " << x << "," << y;
        }
      }
      // Each cell shows something, and no cell is a solid square.
      EXPECT_GT(opaque, s.cells * s.cell) << s.name;
      // Both bounds apply to the total over the strip. For a 256 by 16 strip of 16 cells, the
      // opaque count must be above 256 and below 4096.
      EXPECT_LT(opaque, width * height) << s.name;
    }
    DeleteObject(source);
  }
}

TEST_F(ThemeTest, AFadedCellIsAnEvenMixWithTheColourUnderItsMaskOnly) {
  HBITMAP source = (HBITMAP)LoadImageA(theme.instance, MAKEINTRESOURCEA(ART_BUTTON_ICONS), IMAGE_BITMAP, 0, 0,
                                       LR_CREATEDIBSECTION);
  ASSERT_NE(source, nullptr);
  DIBSECTION dib = {};
  GetObjectA(source, sizeof dib, &dib);
  const unsigned char* bits = (const unsigned char*)dib.dsBm.bmBits;
  const COLORREF background = RGB(10, 100, 250), fade = RGB(200, 200, 200);
  const int cell = 12;  // the "no entry" sign
  Surface surface(20, 20, background);
  draw_strip_icon(theme.button_icons, cell, surface.dc, 0, 0, true, fade);
  int mixed = 0;
  for (int y = 0; y < 20; y++) {
    for (int x = 0; x < 20; x++) {
      // The source is bottom-up, so row y is found at 19 - y, and cell 12 starts 12 * 20 = 240
      // pixels from the left.
      const unsigned char* p = bits + (19 - y) * dib.dsBm.bmWidthBytes + (cell * 20 + x) * 3;
      COLORREF want = RGB(p[2], p[1], p[0]);
      if (want == RGB(255, 0, 255)) {
        ASSERT_EQ(surface.at(x, y), background) << x << "," << y;
      } else {
        mixed++;
        // Integer division rounds down, and the comparison is exact: a channel of 255 mixed with
        // 200 must come out as 227, not 228.
        COLORREF half = RGB((p[2] + 200) / 2, (p[1] + 200) / 2, (p[0] + 200) / 2);
        ASSERT_EQ(surface.at(x, y), half) << x << "," << y;
      }
    }
  }
  // Without this, a cell that was entirely magenta would pass the loop with no mixing ever
  // checked.
  EXPECT_GT(mixed, 100);
  DeleteObject(source);
}

TEST_F(ThemeTest, DrawingOutsideAStripOrFromAnAbsentOneDrawsNothing) {
  Surface surface(20, 20, RGB(1, 2, 3));
  // The strip has 16 cells, so 15 is the last valid index and 16 is the first one past the end.
  draw_strip_icon(theme.status_icons, 16, surface.dc, 0, 0);
  draw_strip_icon(theme.status_icons, -1, surface.dc, 0, 0);
  draw_strip_icon(nullptr, 0, surface.dc, 0, 0);
  for (int y = 0; y < 20; y++) {
    for (int x = 0; x < 20; x++) ASSERT_EQ(surface.at(x, y), RGB(1, 2, 3));
  }
}

TEST_F(ThemeTest, PicturesAndIcons) {
  ASSERT_NE(theme.logo_picture, nullptr);
  EXPECT_EQ(theme.logo_picture->width, 300);
  EXPECT_EQ(theme.logo_picture->height, 100);
  const Picture* avatars[] = {theme.default_avatar, theme.bot_avatar};
  for (const Picture* p : avatars) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 64);
    EXPECT_EQ(p->height, 64);
  }
  // The two avatars are different pictures, and not blank.
  int r1, g1, b1, r2, g2, b2;
  picture_get_pixel(theme.default_avatar, 2, 2, &r1, &g1, &b1);
  picture_get_pixel(theme.bot_avatar, 2, 2, &r2, &g2, &b2);
  EXPECT_NE(RGB(r1, g1, b1), RGB(r2, g2, b2));
  EXPECT_NE(RGB(r1, g1, b1), RGB(0, 0, 0));
  EXPECT_NE(theme.app_icon_large, nullptr);
  EXPECT_NE(theme.app_icon_small, nullptr);
  EXPECT_NE(theme.message_icon, nullptr);
  for (int s = 0; s < 8; s++) EXPECT_NE(theme.tray_status_icons[s], nullptr) << s;
}

// Returns the height as stored in the font, sign included, and hands back the whole description
// when the caller wants to check more.
int font_height(HFONT font, LOGFONTA* out = nullptr) {
  LOGFONTA f = {};
  GetObjectA(font, sizeof f, &f);
  if (out) *out = f;
  return f.lfHeight;
}

TEST_F(ThemeTest, FontsTakeTheirPointSizesAndTheMessageFontItsSettings) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(text_equal(theme.face, "Tahoma") || text_equal(theme.face, "MS Sans Serif")) << theme.face;
  struct Case {
    HFONT Theme::*font;
    int points, weight;
  } cases[] = {{&Theme::font_normal, 8, FW_NORMAL}, {&Theme::font_bold, 8, FW_BOLD},
               {&Theme::font_small, 7, FW_NORMAL},  {&Theme::font_large_bold, 10, FW_BOLD},
               {&Theme::font_title, 12, FW_BOLD},   {&Theme::font_small_bold, 7, FW_BOLD},
               {&Theme::font_message, 9, FW_NORMAL}};
  for (const Case& c : cases) {
    LOGFONTA f;
    ASSERT_NE(theme.*(c.font), nullptr);
    // A negative height asks for character height rather than cell height. MulDiv rounds to
    // nearest: 8 points at 96 dpi is 10.67, so -11 is expected.
    EXPECT_EQ(font_height(theme.*(c.font), &f), -MulDiv(c.points, dpi, 72)) << c.points;
    EXPECT_EQ(f.lfWeight, c.weight);
    EXPECT_EQ(f.lfCharSet, RUSSIAN_CHARSET);
    EXPECT_STREQ(f.lfFaceName, theme.face);
  }
  LOGFONTA vertical;
  font_height(theme.font_vertical, &vertical);
  // Escapement is counted in tenths of a degree, so 900 is text turned by 90 degrees.
  EXPECT_EQ(vertical.lfEscapement, 900);
  LOGFONTA underline;
  font_height(theme.font_underline, &underline);
  EXPECT_TRUE(underline.lfUnderline);

  set_message_font("Courier New", 12, true);
  LOGFONTA message;
  EXPECT_EQ(font_height(theme.font_message, &message), -MulDiv(12, dpi, 72));
  EXPECT_STREQ(message.lfFaceName, "Courier New");
  EXPECT_EQ(message.lfWeight, FW_BOLD);
  // An empty face and a zero size select the theme's own face at 9 points. The call also restores
  // the shared theme for the other tests.
  set_message_font("", 0, false);
  EXPECT_EQ(font_height(theme.font_message, &message), -MulDiv(9, dpi, 72));
  EXPECT_STREQ(message.lfFaceName, theme.face);
}

TEST_F(ThemeTest, VerticalGradientBandsLandOnTheirRows) {
  Surface surface(4, 70, RGB(9, 9, 9));
  RECT r = {0, 0, 4, 65};
  fill_vertical_gradient(surface.dc, &r, RGB(0, 0, 0), RGB(130, 0, 0));
  // 65 rows: two-pixel bands, so rows 0 and 1 share a colour, and the last band is one row.
  EXPECT_EQ(surface.at(0, 0), surface.at(0, 1));
  // A band takes the colour of its first row: 130 * 2 / 65 = 4 here. The last band starts at row
  // 64 and gets 128, so the end colour of 130 itself is not reached.
  EXPECT_EQ(surface.at(0, 2), RGB(130 * 2 / 65, 0, 0));
  EXPECT_EQ(surface.at(3, 64), RGB(130 * 64 / 65, 0, 0));
  // The rectangle's bottom is exclusive, so row 65 must keep the fill.
  EXPECT_EQ(surface.at(0, 65), RGB(9, 9, 9));
  RECT empty = {0, 66, 4, 66};
  fill_vertical_gradient(surface.dc, &empty, RGB(255, 255, 255), RGB(255, 255, 255));
  EXPECT_EQ(surface.at(0, 66), RGB(9, 9, 9));
}

TEST_F(ThemeTest, AvatarsOfTheirOwnSizeAreCopiedUnchangedAndOthersStretched) {
  Picture* small = make_picture(36, 36);
  for (int y = 0; y < 36; y++) {
    // Red follows the column, green the row and blue both, so a shifted, mirrored or
    // channel-swapped copy shows up. The values stay within a byte: 35 * 7 = 245 and 63 * 3 = 189.
    for (int x = 0; x < 36; x++) picture_set_pixel(small, x, y, (x * 7) & 255, (y * 7) & 255, (x ^ y) * 3);
  }
  Surface surface(60, 60, RGB(0, 0, 0));
  draw_avatar(surface.dc, 10, 10, small, 36, true);
  for (int y = 0; y < 36; y++) {
    for (int x = 0; x < 36; x++) {
      int r, g, b;
      picture_get_pixel(small, x, y, &r, &g, &b);
      ASSERT_EQ(surface.at(10 + x, 10 + y), RGB(r, g, b)) << x << "," << y;
    }
  }
  // The frame: white inside its border, border colour on its edge.
  EXPECT_EQ(surface.at(9, 20), RGB(255, 255, 255));
  // The frame grows outwards from the picture at column 10: white at 9, border at 8. The avatar
  // itself keeps its full 36 pixels.
  EXPECT_EQ(surface.at(8, 20), theme.color_border);
  EXPECT_EQ(surface.at(60 - 1, 20), RGB(0, 0, 0));

  // No picture: the default avatar, stretched from 64 to 36.
  Surface other(40, 40, RGB(0, 0, 0));
  draw_avatar(other.dc, 2, 2, nullptr, 36, false);
  int r, g, b;
  picture_get_pixel(theme.default_avatar, 0, 0, &r, &g, &b);
  COLORREF corner = other.at(2, 2);
  // Stretching may blend neighbouring pixels, so the corner only has to be within 12 of the
  // source.
  EXPECT_NEAR(GetRValue(corner), r, 12);
  EXPECT_NEAR(GetGValue(corner), g, 12);
  // With the frame turned off, the pixel just outside the corner must stay untouched.
  EXPECT_EQ(other.at(1, 1), RGB(0, 0, 0));
  release_picture(small);
}

TEST_F(ThemeTest, ArrowsRoundBoxesAndLines) {
  Surface surface(30, 30, RGB(255, 255, 255));
  // The given point is the middle of the wide edge. Row 10 is coloured from column 7 to 13, and
  // the tip is at column 10 three rows lower.
  draw_arrow(surface.dc, 10, 10, ARROW_DOWN, RGB(0, 0, 200));
  EXPECT_EQ(surface.at(7, 10), RGB(0, 0, 200));
  EXPECT_EQ(surface.at(13, 10), RGB(0, 0, 200));
  EXPECT_EQ(surface.at(14, 10), RGB(255, 255, 255));
  EXPECT_EQ(surface.at(10, 13), RGB(0, 0, 200));
  EXPECT_EQ(surface.at(9, 13), RGB(255, 255, 255));
  draw_hline(surface.dc, 2, 5, 20, RGB(1, 2, 3));
  EXPECT_EQ(surface.at(2, 20), RGB(1, 2, 3));
  EXPECT_EQ(surface.at(4, 20), RGB(1, 2, 3));
  // The end column is exclusive: a line from 2 to 5 covers columns 2, 3 and 4.
  EXPECT_EQ(surface.at(5, 20), RGB(255, 255, 255));
  RECT box = {16, 16, 28, 28};
  fill_round_rect(surface.dc, &box, 6, RGB(200, 0, 0), RGB(0, 100, 0));
  EXPECT_EQ(surface.at(22, 22), RGB(200, 0, 0));
  // The top edge row belongs to the box and carries the border colour, the last argument, while
  // the centre has the fill.
  EXPECT_EQ(surface.at(22, 16), RGB(0, 100, 0));
  EXPECT_EQ(surface.at(16, 16), RGB(255, 255, 255));  // the corner is rounded off
}

}  // namespace
