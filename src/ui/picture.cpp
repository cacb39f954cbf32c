/*
 * Creates, frees, reads, writes and rescales 24-bit pixel buffers. make_picture fixes the stride
 * that the pixel arithmetic relies on, and scale_picture makes its result through it, so one
 * release_picture call frees either kind, header and pixels together. The caller owns what these
 * two return.
 */
#include "ui/picture.h"

#include "foundation/text.h"

Picture* make_picture(int width, int height) {
  // The upper limit keeps the byte count within an int: 16384 * 3 * 16384 is 805306368.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
  int stride = (width * 3 + 3) & ~3;
  Picture* picture = (Picture*)mem_alloc((int)sizeof(Picture));
  if (!picture) return nullptr;
  picture->pixels = (unsigned char*)mem_alloc(stride * height);
  if (!picture->pixels) {
    mem_free(picture);
    return nullptr;
  }
  picture->width = width;
  picture->height = height;
  picture->stride = stride;
  return picture;
}

void release_picture(Picture* picture) {
  if (!picture) return;
  mem_free(picture->pixels);
  mem_free(picture);
}

void picture_set_pixel(Picture* picture, int x, int y, int red, int green, int blue) {
  if (!picture || x < 0 || y < 0 || x >= picture->width || y >= picture->height) return;
  unsigned char* p = picture->pixels + y * picture->stride + x * 3;
  p[0] = (unsigned char)blue;
  p[1] = (unsigned char)green;
  p[2] = (unsigned char)red;
}

void picture_get_pixel(const Picture* picture, int x, int y, int* red, int* green, int* blue) {
  *red = *green = *blue = 0;
  if (!picture || x < 0 || y < 0 || x >= picture->width || y >= picture->height) return;
  const unsigned char* p = picture->pixels + y * picture->stride + x * 3;
  *blue = p[0];
  *green = p[1];
  *red = p[2];
}

Picture* scale_picture(const Picture* source, int width, int height) {
  if (!source || !source->pixels) return nullptr;
  Picture* result = make_picture(width, height);
  if (!result) return nullptr;
  int w = source->width, h = source->height;
  for (int i = 0; i < height; i++) {
    // When shrinking, one block ends where the next begins, so no source row is skipped or counted
    // twice. From 10 rows to 4, row 1 averages source rows 2 to 4.
    int y0 = (int)((long long)i * h / height);
    int y1 = (int)((long long)(i + 1) * h / height);
    // When enlarging, a block can come out empty and is widened to one row: from 2 rows to 4, the
    // source rows used are 0, 0, 1, 1.
    if (y1 <= y0) y1 = y0 + 1;
    if (y1 > h) y1 = h;
    unsigned char* out = result->pixels + i * result->stride;
    for (int j = 0; j < width; j++) {
      int x0 = (int)((long long)j * w / width);
      int x1 = (int)((long long)(j + 1) * w / width);
      if (x1 <= x0) x1 = x0 + 1;
      if (x1 > w) x1 = w;
      unsigned sum[3] = {0, 0, 0};
      int n = 0;
      for (int y = y0; y < y1; y++) {
        const unsigned char* row = source->pixels + y * source->stride;
        for (int x = x0; x < x1; x++) {
          // The channels are summed in stored order and written back in the same order, so no
          // swapping is needed.
          sum[0] += row[x * 3];
          sum[1] += row[x * 3 + 1];
          sum[2] += row[x * 3 + 2];
          n++;
        }
      }
      // A source without rows or columns leaves nothing to average; this avoids dividing by zero
      // and gives black.
      if (n == 0) n = 1;
      out[j * 3] = (unsigned char)(sum[0] / n);
      out[j * 3 + 1] = (unsigned char)(sum[1] / n);
      out[j * 3 + 2] = (unsigned char)(sum[2] / n);
    }
  }
  return result;
}
