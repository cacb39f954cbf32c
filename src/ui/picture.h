// Pictures: 24-bit colour bitmaps held in plain memory (rows top to bottom,
// blue-green-red, rows padded to 4 bytes), and the area-average scaler that
// every avatar and banner goes through. Portable: the windows draw a picture
// with the platform's device-independent blits.
#pragma once

struct Picture {
  int width;
  int height;
  int stride;             // bytes per row, a multiple of 4
  unsigned char* pixels;  // stride * height bytes
};

// A blank (black) picture, or null when the size is not positive or memory is short.
Picture* make_picture(int width, int height);
void release_picture(Picture* picture);  // accepts null
// Pixel access in red, green, blue order; out-of-range reads give black and writes do nothing.
void picture_set_pixel(Picture* picture, int x, int y, int red, int green, int blue);
void picture_get_pixel(const Picture* picture, int x, int y, int* red, int* green, int* blue);
// A new width x height picture averaged (or repeated, when enlarging) from
// source; null when the source is absent or the new one cannot be made.
Picture* scale_picture(const Picture* source, int width, int height);
