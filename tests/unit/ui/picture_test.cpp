// Pictures and the area-average scaler every avatar and banner goes through.
#include "ui/picture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets the holder free the picture when a test ends, also when a failed ASSERT leaves it early.
struct PictureDeleter {
  void operator()(Picture* p) const { release_picture(p); }
};
using PictureHolder = std::unique_ptr<Picture, PictureDeleter>;

int red_at(const Picture* p, int x, int y) {
  int r, g, b;
  picture_get_pixel(p, x, y, &r, &g, &b);
  return r;
}

TEST(Picture, RowsArePaddedToFourBytesAndStartBlack) {
  const int widths[] = {1, 2, 3, 4, 5, 36, 37, 64};
  for (int w : widths) {
    PictureHolder p(make_picture(w, 3));
    // A width of 5 needs 15 bytes and gets a stride of 16, while 36 needs 108 and gets no padding.
    // The loop runs over whole strides, so the padding bytes must be zero as well.
    ASSERT_TRUE(p) << w;
    EXPECT_EQ(p->stride % 4, 0) << w;
    EXPECT_GE(p->stride, w * 3) << w;
    EXPECT_LT(p->stride, w * 3 + 4) << w;
    for (int i = 0; i < p->stride * 3; i++) ASSERT_EQ(p->pixels[i], 0) << w;
  }
}

TEST(Picture, BadSizesGiveNothingAndStrayPixelsAreIgnored) {
  EXPECT_EQ(make_picture(0, 10), nullptr);
  EXPECT_EQ(make_picture(10, -1), nullptr);
  release_picture(nullptr);
  PictureHolder p(make_picture(2, 2));
  // Column 2 of this 2-pixel row would fall into its padding and the next row, and column -1 of
  // row 1 into the end of row 0. Checking all the bytes below catches either write.
  picture_set_pixel(p.get(), 2, 0, 9, 9, 9);
  picture_set_pixel(p.get(), -1, 1, 9, 9, 9);
  for (int i = 0; i < p->stride * 2; i++) EXPECT_EQ(p->pixels[i], 0);
  int r, g, b;
  // Reading outside the picture gives black instead of leaving the three values unset.
  picture_get_pixel(p.get(), 5, 5, &r, &g, &b);
  EXPECT_EQ(r + g + b, 0);
}

TEST(Picture, PixelsAreStoredBlueGreenRedTopDown) {
  PictureHolder p(make_picture(2, 2));
  picture_set_pixel(p.get(), 1, 0, 10, 20, 30);
  // Three bytes in is the second pixel of the first row, so the test fixes the row order as well
  // as the byte order.
  const unsigned char* px = p->pixels + 3;
  EXPECT_EQ(px[0], 30);
  EXPECT_EQ(px[1], 20);
  EXPECT_EQ(px[2], 10);
}

TEST(ScalePicture, ReducingAveragesBlocksOfTwoToThreeColumnsAndOneToTwoRows) {
  // Each source pixel's red value is its column, green its row: the average
  // of a block then tells exactly which columns and rows it took.
  PictureHolder source(make_picture(100, 50));
  for (int y = 0; y < 50; y++) {
    for (int x = 0; x < 100; x++) picture_set_pixel(source.get(), x, y, x, y, 200);
  }
  PictureHolder scaled(scale_picture(source.get(), 36, 36));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 36);
  EXPECT_EQ(scaled->height, 36);
  for (int j = 0; j < 36; j++) {
    // Target column j covers source columns from j * 100 / 36 up to, not including, (j + 1) * 100
    // / 36. Column 1 takes 2, 3 and 4, whose average is 3; column 0 takes 0 and 1, whose average
    // 0.5 is cut to 0.
    int x0 = j * 100 / 36, x1 = (j + 1) * 100 / 36;
    ASSERT_GE(x1 - x0, 2);
    ASSERT_LE(x1 - x0, 3);
    int sum = 0;
    for (int x = x0; x < x1; x++) sum += x;
    EXPECT_EQ(red_at(scaled.get(), j, 0), sum / (x1 - x0)) << j;
  }
  for (int i = 0; i < 36; i++) {
    int y0 = i * 50 / 36, y1 = (i + 1) * 50 / 36;
    // Widens an empty block to one row, as enlarging needs. Going from 50 rows to 36, each block
    // already has at least one.
    if (y1 <= y0) y1 = y0 + 1;
    int sum = 0;
    for (int y = y0; y < y1; y++) sum += y;
    int r, g, b;
    picture_get_pixel(scaled.get(), 0, i, &r, &g, &b);
    EXPECT_EQ(g, sum / (y1 - y0)) << i;
    EXPECT_EQ(b, 200);
  }
}

TEST(ScalePicture, EnlargingRepeatsEachSourcePixelThreeToFourTimes) {
  PictureHolder source(make_picture(10, 10));
  for (int y = 0; y < 10; y++) {
    for (int x = 0; x < 10; x++) picture_set_pixel(source.get(), x, y, x * 20, y * 20, 0);
  }
  PictureHolder scaled(scale_picture(source.get(), 36, 36));
  ASSERT_TRUE(scaled);
  // Counts how many target columns show each source column. Red is 20 times the source column, so
  // a blend of two neighbours would end in 10 and fail the remainder check. Source column 0 fills
  // targets 0 to 3, and column 2 only 8 to 10.
  int run[10] = {};
  for (int j = 0; j < 36; j++) {
    int value = red_at(scaled.get(), j, 17);
    ASSERT_EQ(value % 20, 0) << j;  // never a blend of two pixels
    run[value / 20]++;
  }
  for (int x = 0; x < 10; x++) {
    EXPECT_GE(run[x], 3) << x;
    EXPECT_LE(run[x], 4) << x;
  }
}

TEST(ScalePicture, SameSizeIsACopyAndAbsentSourceGivesNothing) {
  PictureHolder source(make_picture(5, 3));
  for (int y = 0; y < 3; y++) {
    // Red differs for every pixel, since y stays below the factor 7, so a shifted or swapped pixel
    // cannot pass for the right one.
    for (int x = 0; x < 5; x++) picture_set_pixel(source.get(), x, y, x * 7 + y, 255 - x, y * 3);
  }
  PictureHolder copy(scale_picture(source.get(), 5, 3));
  ASSERT_TRUE(copy);
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 5; x++) {
      int a[3], b[3];
      picture_get_pixel(source.get(), x, y, &a[0], &a[1], &a[2]);
      picture_get_pixel(copy.get(), x, y, &b[0], &b[1], &b[2]);
      EXPECT_EQ(a[0], b[0]);
      EXPECT_EQ(a[1], b[1]);
      EXPECT_EQ(a[2], b[2]);
    }
  }
  EXPECT_EQ(scale_picture(nullptr, 36, 36), nullptr);
  EXPECT_EQ(scale_picture(source.get(), 0, 36), nullptr);
}

TEST(ScalePicture, OnePixelWideSourceStretchesWithoutReadingPastIt) {
  PictureHolder source(make_picture(1, 2));
  picture_set_pixel(source.get(), 0, 0, 100, 0, 0);
  picture_set_pixel(source.get(), 0, 1, 50, 0, 0);
  // Each of the seven target columns has to use source column 0, the only one there is. Row 0
  // comes from source row 0, and row 4 from 4 * 2 / 5 = 1.
  PictureHolder scaled(scale_picture(source.get(), 7, 5));
  ASSERT_TRUE(scaled);
  for (int j = 0; j < 7; j++) {
    EXPECT_EQ(red_at(scaled.get(), j, 0), 100);
    EXPECT_EQ(red_at(scaled.get(), j, 4), 50);
  }
}

}  // namespace
