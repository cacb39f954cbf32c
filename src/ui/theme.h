// The shared theme: the fonts, colours, brushes, image strips, pictures and
// icons every window draws with, made once by init_theme before the first
// window and released after the main loop; and the painting primitives all
// custom painting is built from. UI thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/geometry.h"
#include "ui/picture.h"

// Resource numbers of the generated art (resources/generated/art.rc).
enum ArtResource {
  ART_STATUS_ICONS = 101,      // 16 cells of 16
  ART_MENU_ICONS = 102,        // 51 cells of 16
  ART_MENU_ICONS_LARGE = 103,  // 51 cells of 32
  ART_BUTTON_ICONS = 104,      // 19 cells of 20
  ART_SMILEY_ICONS = 105,      // 20 cells of 20
  ART_DELIVERY_MARKS = 106,    // 4 cells of 12
  ART_CLOSE_MARKS = 107,       // 3 cells of 8
  ART_LOGO_RUSSIAN = 110,      // 300 x 100
  ART_LOGO_ENGLISH = 111,
  ART_DEFAULT_AVATAR = 112,    // 64 x 64
  ART_BOT_AVATAR = 113,
  ART_APP_ICON = 1,            // the program's icon (16 and 32 pixels)
};

struct Theme {
  HINSTANCE instance;
  char face[32];  // "Tahoma", else "MS Sans Serif"

  HFONT font_normal;      // 8
  HFONT font_bold;        // 8 bold
  HFONT font_small;       // 7
  HFONT font_large_bold;  // 10 bold
  HFONT font_title;       // 12 bold
  HFONT font_underline;   // 8 underlined
  HFONT font_message;     // FontFace / FontSize / FontBold
  HFONT font_bold_alt;    // 8 bold
  HFONT font_italic;      // 8 italic
  HFONT font_small_bold;  // 7 bold
  HFONT font_vertical;    // 8 bold, bottom to top

  COLORREF color_background;   // (238,244,252)
  COLORREF color_border;       // (127,157,196)
  COLORREF color_text;         // (20,30,50)
  COLORREF color_group_light;  // (232,244,226)
  COLORREF color_group_dark;   // (198,228,184)
  COLORREF color_selected;     // (196,220,250)
  COLORREF color_hover;        // (228,239,252)
  COLORREF color_accent;       // (0,70,200)
  COLORREF color_outgoing;     // (30,70,190)
  COLORREF color_incoming;     // (200,40,30)
  COLORREF color_grey;         // (128,136,150)
  COLORREF color_green;        // (61,160,47)

  HBRUSH brush_background;
  HBRUSH brush_white;

  // Absent (null) when the bitmap could not be loaded; drawing from it then draws nothing.
  HIMAGELIST status_icons;
  HIMAGELIST menu_icons;
  HIMAGELIST menu_icons_large;
  HIMAGELIST button_icons;
  HIMAGELIST smiley_icons;
  HIMAGELIST delivery_marks;
  HIMAGELIST close_marks;

  Picture* logo_picture;  // of the language at start-up
  Picture* default_avatar;
  Picture* bot_avatar;

  HICON app_icon_large;
  HICON app_icon_small;
  HICON message_icon;
  HICON tray_status_icons[8];
};
extern Theme theme;

// Reads the message-font settings and the language; called once at start-up.
void init_theme(HINSTANCE instance);
void release_theme();
// Replaces font_message after the user picked a new one (size 0 means 9).
void set_message_font(const char* face, int points, bool bold);

HFONT create_font(const char* face, int points, bool bold, bool underline);
HIMAGELIST load_image_strip(int resource, int cell_width);
// A strip cell drawn transparently; faded blends it 50 % with fade_color.
// Nothing for an absent list or an index outside it.
void draw_strip_icon(HIMAGELIST list, int index, HDC dc, int x, int y, bool faded = false,
                     COLORREF fade_color = RGB(236, 236, 242));

void fill_solid(HDC dc, const RECT* rect, COLORREF color);
void fill_vertical_gradient(HDC dc, const RECT* rect, COLORREF top_color, COLORREF bottom_color);
void fill_horizontal_gradient(HDC dc, const RECT* rect, COLORREF left_color, COLORREF right_color);
// Corner is the diameter; filled and outlined with a 1-pixel pen.
void fill_round_rect(HDC dc, const RECT* rect, int corner, COLORREF fill_color, COLORREF border_color);
void draw_hline(HDC dc, int x1, int x2, int y, COLORREF color);  // x2 not included
void draw_arrow(HDC dc, int x, int y, int direction, COLORREF color);  // ArrowDirection
void draw_text_ellipsis(HDC dc, const char* text, const RECT* rect, UINT flags);
// default_avatar when picture is null; framed adds the white rounded frame.
void draw_avatar(HDC dc, int x, int y, const Picture* picture, int size, bool framed);
void blit_picture(HDC dc, int x, int y, const Picture* picture);
int window_text_width(HWND window, bool bold);
// Text width of a 1251 text in a font.
int text_width(HDC dc, HFONT font, const char* text);

// Off-screen painting: begin gives a memory surface of the client size,
// end copies it to the screen in one step and releases it.
struct OffscreenPaint {
  PAINTSTRUCT paint;
  HDC screen;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old_bitmap;
  RECT client;
};
HDC begin_offscreen_paint(HWND window, OffscreenPaint* state);
void end_offscreen_paint(HWND window, OffscreenPaint* state);

inline COLORREF to_colorref(UiColor c) { return RGB(c.red, c.green, c.blue); }
inline UiColor from_colorref(COLORREF c) { return UiColor{GetRValue(c), GetGValue(c), GetBValue(c)}; }
