/*
 * Fills the global theme with the fonts, colours, image strips, pictures and icons that the
 * windows and menus share, and supplies the primitives they paint with. init_theme has to come
 * before any use of theme, and it reads settings and english, so those must be set by then.
 * Gradients, lines and arrows are all built from fill_solid, while avatars and other pictures
 * share stretch_picture. A window's painting can be bracketed by begin_offscreen_paint and
 * end_offscreen_paint, which pass their state through an OffscreenPaint.
 */
#include "ui/theme.h"

#include "app/settings.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"

Theme theme;

// ---- Fonts --------------------------------------------------------------------------------

static int CALLBACK note_family(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  *(bool*)found = true;
  // Being called at all proves that the family exists, so zero ends the enumeration at once.
  return 0;
}

static bool family_installed(const char* face) {
  HDC dc = GetDC(nullptr);
  LOGFONTA wanted = {};
  // With this value the enumeration is not limited to one character set.
  wanted.lfCharSet = DEFAULT_CHARSET;
  text_copy(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExA(dc, &wanted, note_family, (LPARAM)&found, 0);
  ReleaseDC(nullptr, dc);
  return found;
}

static int screen_dpi() {
  HDC dc = GetDC(nullptr);
  // 96 stands in when there is no screen DC or it reports nothing usable.
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

static HFONT make_font(const char* face, int points, int weight, bool underline, bool italic, int escapement,
                       BYTE precision) {
  LOGFONTA font = {};
  // A negative height asks for the character height, without the internal leading. 8 points at 96
  // dpi give 8 * 96 / 72, rounded to 11, so -11.
  font.lfHeight = -MulDiv(points, screen_dpi(), 72);
  font.lfWeight = weight;
  font.lfUnderline = underline;
  font.lfItalic = italic;
  font.lfEscapement = escapement;
  // In the default graphics mode GDI expects orientation and escapement to be equal.
  font.lfOrientation = escapement;
  // Asks for a font with Cyrillic letters whatever the system's own code page is.
  font.lfCharSet = RUSSIAN_CHARSET;
  font.lfOutPrecision = precision;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  // A missing or empty face falls back to theme.face, which therefore has to be filled before the
  // first font is made.
  text_copy(font.lfFaceName, face && face[0] ? face : theme.face, LF_FACESIZE);
  return CreateFontIndirectA(&font);
}

HFONT create_font(const char* face, int points, bool bold, bool underline) {
  return make_font(face, points, bold ? FW_BOLD : FW_NORMAL, underline, false, 0, OUT_DEFAULT_PRECIS);
}

void set_message_font(const char* face, int points, bool bold) {
  // The new font is made before the old one is deleted, so a failure leaves theme.font_message
  // usable. After success the old handle is dead, and copies of it kept elsewhere are stale. A
  // size of 0 or less becomes 9 points.
  HFONT font = create_font(face && face[0] ? face : theme.face, points > 0 ? points : 9, bold, false);
  if (!font) return;  // the old one stays
  if (theme.font_message) DeleteObject(theme.font_message);
  theme.font_message = font;
}

static void make_fonts() {
  const char* face = theme.face;
  theme.font_normal = create_font(face, 8, false, false);
  theme.font_bold = create_font(face, 8, true, false);
  theme.font_small = create_font(face, 7, false, false);
  theme.font_large_bold = create_font(face, 10, true, false);
  theme.font_title = create_font(face, 12, true, false);
  theme.font_underline = create_font(face, 8, false, true);
  set_message_font(settings.font_face, settings.font_size, settings.font_bold != 0);
  theme.font_bold_alt = create_font(face, 8, true, false);
  theme.font_italic = make_font(face, 8, FW_NORMAL, false, true, 0, OUT_DEFAULT_PRECIS);
  theme.font_small_bold = create_font(face, 7, true, false);
  // 900 is in tenths of a degree, so the text runs upwards. TrueType is preferred because raster
  // fonts do not rotate.
  theme.font_vertical = make_font(face, 8, FW_BOLD, false, false, 900, OUT_TT_PRECIS);
}

// ---- Strips and pictures ------------------------------------------------------------------

HIMAGELIST load_image_strip(int resource, int cell_width) {
  if (cell_width <= 0) return nullptr;
  // A DIB section keeps the resource's own colours instead of converting them to the screen's
  // format, which matters for the exact match with the mask colour below.
  HBITMAP bitmap = (HBITMAP)LoadImageA(theme.instance, MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0,
                                       LR_CREATEDIBSECTION);
  if (!bitmap) return nullptr;
  BITMAP info = {};
  GetObjectA(bitmap, sizeof info, &info);
  // A 160-pixel strip of 16-pixel cells has 10 cells. A bitmap narrower than one cell has none,
  // and the result is null.
  int cells = info.bmWidth / cell_width;
  HIMAGELIST list = nullptr;
  if (cells > 0) {
    list = ImageList_Create(cell_width, info.bmHeight, ILC_COLOR24 | ILC_MASK, cells, 2);
    // Second try with the default colour depth, in case a 24-bit list cannot be made.
    if (!list) list = ImageList_Create(cell_width, info.bmHeight, ILC_COLOR | ILC_MASK, cells, 2);
    // Pixels of exactly this magenta become transparent.
    if (list) ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
  }
  // The image list holds its own copy of the pixels, so the bitmap can go whether or not a list
  // was made.
  DeleteObject(bitmap);
  return list;
}

// Describes a Picture's buffer to GDI. Rows of a 24-bit DIB are padded to 4 bytes, just as the
// picture's stride is, so the pixels can be passed without conversion.
static void picture_header(BITMAPINFO* info, const Picture* picture) {
  mem_fill(info, 0, (int)sizeof *info);
  info->bmiHeader.biSize = sizeof info->bmiHeader;
  info->bmiHeader.biWidth = picture->width;
  info->bmiHeader.biHeight = -picture->height;  // top-down
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  info->bmiHeader.biCompression = BI_RGB;
}

static Picture* load_picture(int resource) {
  HBITMAP bitmap = (HBITMAP)LoadImageA(theme.instance, MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0,
                                       LR_CREATEDIBSECTION);
  if (!bitmap) return nullptr;
  BITMAP size = {};
  GetObjectA(bitmap, sizeof size, &size);
  Picture* picture = make_picture(size.bmWidth, size.bmHeight);
  if (picture) {
    BITMAPINFO info;
    picture_header(&info, picture);
    HDC dc = GetDC(nullptr);
    // GetDIBits converts a bitmap of any depth to the 24-bit layout in the header and writes
    // straight into the picture's buffer.
    int rows = GetDIBits(dc, bitmap, 0, picture->height, picture->pixels, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A partial read counts as a failure, so callers get a full picture or null.
    if (rows != picture->height) {
      release_picture(picture);
      picture = nullptr;
    }
  }
  DeleteObject(bitmap);
  return picture;
}

// ---- Creation and release -----------------------------------------------------------------

void init_theme(HINSTANCE instance) {
  // The instance comes first because the strip and picture loaders read it from theme; the face on
  // the next line comes before make_fonts for the same reason.
  theme.instance = instance;
  text_copy(theme.face, family_installed("Tahoma") ? "Tahoma" : "MS Sans Serif", sizeof theme.face);
  make_fonts();

  theme.color_background = RGB(238, 244, 252);
  theme.color_border = RGB(127, 157, 196);
  theme.color_text = RGB(20, 30, 50);
  theme.color_group_light = RGB(232, 244, 226);
  theme.color_group_dark = RGB(198, 228, 184);
  theme.color_selected = RGB(196, 220, 250);
  theme.color_hover = RGB(228, 239, 252);
  theme.color_accent = RGB(0, 70, 200);
  theme.color_outgoing = RGB(30, 70, 190);
  theme.color_incoming = RGB(200, 40, 30);
  theme.color_grey = RGB(128, 136, 150);
  theme.color_green = RGB(61, 160, 47);

  theme.brush_background = CreateSolidBrush(theme.color_background);
  // A stock object belongs to the system, so release_theme leaves it alone.
  theme.brush_white = (HBRUSH)GetStockObject(WHITE_BRUSH);

  theme.status_icons = load_image_strip(ART_STATUS_ICONS, 16);
  theme.menu_icons = load_image_strip(ART_MENU_ICONS, 16);
  theme.menu_icons_large = load_image_strip(ART_MENU_ICONS_LARGE, 32);
  theme.button_icons = load_image_strip(ART_BUTTON_ICONS, 20);
  theme.smiley_icons = load_image_strip(ART_SMILEY_ICONS, 20);
  theme.delivery_marks = load_image_strip(ART_DELIVERY_MARKS, 12);
  theme.close_marks = load_image_strip(ART_CLOSE_MARKS, 8);

  // The language is looked at once, here; the logo does not follow a later change of english.
  theme.logo_picture = load_picture(english ? ART_LOGO_ENGLISH : ART_LOGO_RUSSIAN);
  theme.default_avatar = load_picture(ART_DEFAULT_AVATAR);
  theme.bot_avatar = load_picture(ART_BOT_AVATAR);

  theme.app_icon_large = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(ART_APP_ICON), IMAGE_ICON, 32, 32, 0);
  theme.app_icon_small = (HICON)LoadImageA(instance, MAKEINTRESOURCEA(ART_APP_ICON), IMAGE_ICON, 16, 16, 0);
  if (theme.status_icons) {
    // Cells 0 to 7 are the statuses and cell 8 the message icon. ImageList_GetIcon makes a new
    // icon each time, which release_theme destroys.
    theme.message_icon = ImageList_GetIcon(theme.status_icons, 8, ILD_TRANSPARENT);
    for (int s = 0; s < 8; s++) theme.tray_status_icons[s] = ImageList_GetIcon(theme.status_icons, s, ILD_TRANSPARENT);
  }
}

static void delete_font(HFONT* font) {
  if (*font) DeleteObject(*font);
  *font = nullptr;
}

// Each handle is set to null after its release, so a second call finds nothing left to free.
void release_theme() {
  for (int s = 0; s < 8; s++) {
    if (theme.tray_status_icons[s]) DestroyIcon(theme.tray_status_icons[s]);
    theme.tray_status_icons[s] = nullptr;
  }
  if (theme.message_icon) DestroyIcon(theme.message_icon);
  theme.message_icon = nullptr;
  // Lists every font that make_fonts creates; a font added there needs an entry here to be
  // deleted.
  HFONT* fonts[] = {&theme.font_normal,    &theme.font_bold,     &theme.font_small,    &theme.font_large_bold,
                    &theme.font_title,     &theme.font_underline, &theme.font_message, &theme.font_bold_alt,
                    &theme.font_italic,    &theme.font_small_bold, &theme.font_vertical};
  for (HFONT* font : fonts) delete_font(font);
  if (theme.brush_background) DeleteObject(theme.brush_background);
  theme.brush_background = nullptr;
}

// ---- Painting primitives ------------------------------------------------------------------

void fill_solid(HDC dc, const RECT* rect, COLORREF color) {
  // An opaque empty text line is the cheapest solid fill there is: no brush to make.
  COLORREF old = SetBkColor(dc, color);
  // The text is empty, so only the rectangle is painted, in the background colour. Its right and
  // bottom edges are not included.
  ExtTextOutA(dc, 0, 0, ETO_OPAQUE, rect, "", 0, nullptr);
  SetBkColor(dc, old);
}

void fill_vertical_gradient(HDC dc, const RECT* rect, COLORREF top_color, COLORREF bottom_color) {
  int height = rect->bottom - rect->top;
  if (height <= 0) return;
  // The gradient is painted as flat bands, and this height sets how many fills it costs. It also
  // goes to gradient_band_at, so that the loop's step and the band's extent agree.
  int band = vertical_band_height(height);
  UiColor from = from_colorref(top_color), to = from_colorref(bottom_color);
  for (int y = 0; y < height; y += band) {
    GradientBand b = gradient_band_at(from, to, height, band, y);
    RECT r = {rect->left, rect->top + b.from, rect->right, rect->top + b.to};
    fill_solid(dc, &r, to_colorref(b.color));
  }
}

void fill_horizontal_gradient(HDC dc, const RECT* rect, COLORREF left_color, COLORREF right_color) {
  int width = rect->right - rect->left;
  if (width <= 0) return;
  UiColor from = from_colorref(left_color), to = from_colorref(right_color);
  // Bands are two pixels wide here, so a column of 26 pixels takes 13 fills.
  for (int x = 0; x < width; x += 2) {
    GradientBand b = gradient_band_at(from, to, width, 2, x);
    RECT r = {rect->left + b.from, rect->top, rect->left + b.to, rect->bottom};
    fill_solid(dc, &r, to_colorref(b.color));
  }
}

void fill_round_rect(HDC dc, const RECT* rect, int corner, COLORREF fill_color, COLORREF border_color) {
  HPEN pen = CreatePen(PS_SOLID, 1, border_color);
  HBRUSH brush = CreateSolidBrush(fill_color);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  // The pen draws the outline and the brush the inside, in one call. The right and bottom
  // coordinates lie just outside the shape.
  RoundRect(dc, rect->left, rect->top, rect->right, rect->bottom, corner, corner);
  // The old objects go back first, because GDI does not delete a pen or brush that is still
  // selected.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void draw_hline(HDC dc, int x1, int x2, int y, COLORREF color) {
  if (x2 <= x1) return;
  // x2 is excluded: from 3 to 10 paints pixels 3 to 9.
  RECT r = {x1, y, x2, y + 1};
  fill_solid(dc, &r, color);
}

void draw_arrow(HDC dc, int x, int y, int direction, COLORREF color) {
  for (int k = 0; k < 4; k++) {
    int x1, y1, x2, y2;
    arrow_line(direction, x, y, k, &x1, &y1, &x2, &y2);
    // arrow_line gives a line without thickness, and a RECT like that would paint nothing, so it
    // is made one pixel high or one pixel wide.
    RECT r = y1 == y2 ? RECT{x1, y1, x2, y1 + 1} : RECT{x1, y1, x1 + 1, y2};
    fill_solid(dc, &r, color);
  }
}

void draw_text_ellipsis(HDC dc, const char* text, const RECT* rect, UINT flags) {
  // Drawing gets a copy, so the caller's rectangle stays unchanged. DT_NOPREFIX below shows "&" as
  // itself, which suits names and other free text.
  RECT r = *rect;
  wide_draw_text(dc, text ? text : "", -1, &r, flags | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

static void stretch_picture(HDC dc, int x, int y, int width, int height, const Picture* picture) {
  BITMAPINFO info;
  picture_header(&info, picture);
  // At its own size a picture is copied directly, with no stretching and no change of DC state.
  if (width == picture->width && height == picture->height) {
    SetDIBitsToDevice(dc, x, y, width, height, 0, 0, 0, height, picture->pixels, &info, DIB_RGB_COLORS);
    return;
  }
  // Half-tone stretching exists on the NT family only; elsewhere colour-on-colour.
  bool nt = (GetVersion() & 0x80000000u) == 0;
  int old_mode = SetStretchBltMode(dc, nt ? HALFTONE : COLORONCOLOR);
  POINT old_origin;
  // Half-tone mode needs the brush origin set after the mode is chosen, or its pattern may be
  // misaligned. The old origin and mode are both put back below.
  if (nt) SetBrushOrgEx(dc, 0, 0, &old_origin);
  StretchDIBits(dc, x, y, width, height, 0, 0, picture->width, picture->height, picture->pixels, &info,
                DIB_RGB_COLORS, SRCCOPY);
  if (nt) SetBrushOrgEx(dc, old_origin.x, old_origin.y, nullptr);
  SetStretchBltMode(dc, old_mode);
}

void draw_avatar(HDC dc, int x, int y, const Picture* picture, int size, bool framed) {
  // The default is null too if its resource did not load; then only the frame, if asked for, is
  // drawn.
  if (!picture) picture = theme.default_avatar;
  if (framed) {
    // For size 40 at x = 10 the frame spans pixels 8 to 51: one of border and one of white on each
    // side of the picture at 10 to 49. It is drawn first because its fill would cover the picture.
    RECT frame = {x - 2, y - 2, x + size + 2, y + size + 2};
    fill_round_rect(dc, &frame, 5, RGB(255, 255, 255), theme.color_border);
  }
  if (picture && picture->pixels) stretch_picture(dc, x, y, size, size, picture);
}

void blit_picture(HDC dc, int x, int y, const Picture* picture) {
  if (!picture || !picture->pixels) return;
  // Passing the picture's own size selects the direct copy in stretch_picture.
  stretch_picture(dc, x, y, picture->width, picture->height, picture);
}

int text_width(HDC dc, HFONT font, const char* text) {
  // Without a font the text is measured in whatever font the DC already has.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size = {0, 0};
  wide_text_extent(dc, text ? text : "", -1, &size);
  if (old) SelectObject(dc, old);
  return size.cx;
}

int window_text_width(HWND window, bool bold) {
  char caption[128];
  wide_get_window_text(window, caption, sizeof caption);
  HDC dc = GetDC(window);
  int width = text_width(dc, bold ? theme.font_bold : theme.font_normal, caption);
  ReleaseDC(window, dc);
  return width;
}

// A faded cell is a true half-and-half mix with the colour, pixel by pixel
// under the mask; the image list's own blend is a dither pattern.
static void draw_faded_icon(HIMAGELIST list, int index, HDC dc, int x, int y, COLORREF fade_color) {
  int width = 0, height = 0;
  ImageList_GetIconSize(list, &width, &height);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  unsigned char* colour_bits = nullptr;
  unsigned char* mask_bits = nullptr;
  HDC work = CreateCompatibleDC(dc);
  // Each creation depends on the one before, so testing the mask alone tells whether all three
  // succeeded.
  HBITMAP colour = work ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void**)&colour_bits, nullptr, 0) : nullptr;
  HBITMAP mask = colour ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void**)&mask_bits, nullptr, 0) : nullptr;
  if (!mask) {
    // Short of memory: the list's own blend still shows the item as disabled.
    ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_NONE, fade_color, ILD_TRANSPARENT | ILD_BLEND50);
  } else {
    HGDIOBJ old = SelectObject(work, mask);
    RECT cell = {0, 0, width, height};
    fill_solid(work, &cell, RGB(255, 255, 255));
    ImageList_Draw(list, index, work, 0, 0, ILD_MASK);  // black where the icon is
    SelectObject(work, colour);
    // The background goes under the icon first, so the whole rectangle can be copied back later
    // without disturbing what shows around the icon.
    BitBlt(work, 0, 0, width, height, dc, x, y, SRCCOPY);
    ImageList_Draw(list, index, work, 0, 0, ILD_TRANSPARENT);
    // GDI may hold drawing calls in a batch; they must be finished before the bits are read
    // directly.
    GdiFlush();
    int stride = (width * 3 + 3) & ~3;
    // Blue, green, red, to match the byte order of the DIB.
    int fade[3] = {GetBValue(fade_color), GetGValue(fade_color), GetRValue(fade_color)};
    for (int row = 0; row < height; row++) {
      unsigned char* c = colour_bits + row * stride;
      const unsigned char* m = mask_bits + row * stride;
      for (int i = 0; i < width * 3; i++) {
        // i - i % 3 is the first byte of the pixel, so byte 7 tests mask byte 6 and all three
        // channels follow one decision. A channel of 30 faded towards 236 becomes 133.
        if (m[i - i % 3] == 0) c[i] = (unsigned char)((c[i] + fade[i % 3]) / 2);
      }
    }
    BitBlt(dc, x, y, width, height, work, 0, 0, SRCCOPY);
    // Frees the colour bitmap from the DC, so that it can be deleted below.
    SelectObject(work, old);
  }
  // Each object is tested by itself, as the fallback path can arrive with only some of them made.
  if (mask) DeleteObject(mask);
  if (colour) DeleteObject(colour);
  if (work) DeleteDC(work);
}

void draw_strip_icon(HIMAGELIST list, int index, HDC dc, int x, int y, bool faded, COLORREF fade_color) {
  // Covers a strip that failed to load and cell numbers beyond its end; in both cases nothing is
  // drawn.
  if (!list || index < 0 || index >= ImageList_GetImageCount(list)) return;
  if (faded) {
    draw_faded_icon(list, index, dc, x, y, fade_color);
  } else {
    ImageList_Draw(list, index, dc, x, y, ILD_TRANSPARENT);
  }
}

// ---- Off-screen painting ------------------------------------------------------------------

HDC begin_offscreen_paint(HWND window, OffscreenPaint* state) {
  state->screen = BeginPaint(window, &state->paint);
  GetClientRect(window, &state->client);
  // An empty client area still gets one pixel, because a zero size would yield a monochrome
  // bitmap.
  int width = state->client.right > 0 ? state->client.right : 1;
  int height = state->client.bottom > 0 ? state->client.bottom : 1;
  state->dc = CreateCompatibleDC(state->screen);
  // Made compatible with the screen DC, not the new memory DC, whose initial bitmap is monochrome
  // and would make this one monochrome too.
  state->bitmap = state->dc ? CreateCompatibleBitmap(state->screen, width, height) : nullptr;
  if (!state->bitmap) {
    // Short of memory: paint straight onto the screen rather than not at all.
    if (state->dc) DeleteDC(state->dc);
    // A null dc tells end_offscreen_paint that the drawing is already on the screen and there is
    // nothing to copy.
    state->dc = nullptr;
    state->old_bitmap = nullptr;
    return state->screen;
  }
  state->old_bitmap = SelectObject(state->dc, state->bitmap);
  // The caller draws on the returned DC, not on state->dc, which is null in the fallback.
  return state->dc;
}

void end_offscreen_paint(HWND window, OffscreenPaint* state) {
  if (state->dc) {
    // Copying comes before the clean-up, while the bitmap is still selected. The screen DC from
    // BeginPaint clips it to the area that needed painting.
    BitBlt(state->screen, 0, 0, state->client.right, state->client.bottom, state->dc, 0, 0, SRCCOPY);
    SelectObject(state->dc, state->old_bitmap);
    DeleteObject(state->bitmap);
    DeleteDC(state->dc);
  }
  // Reached with or without the off-screen copy, since each BeginPaint needs its EndPaint.
  EndPaint(window, &state->paint);
}
