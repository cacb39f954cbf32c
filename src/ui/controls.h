// Owner-drawn controls and dialog layout: gradient pill push buttons with
// hot, pressed, focused and disabled looks; icon-only tool buttons (class
// ZrvTool) with a shared tooltip; the activation hook that re-themes every
// standard dialog (fonts, owner-drawn buttons widened and re-flowed in their
// rows); right-anchored button rows and centring over an owner.
#pragma once

#include <windows.h>

#include "ui/geometry.h"

// flags: BUTTON_HOT, BUTTON_PRESSED, BUTTON_DISABLED, BUTTON_FOCUSED; icon -1 for none.
// font: null follows the focus state (font_bold when focused).
void draw_push_button(HDC dc, const RECT* rect, const char* caption, int icon, int flags, HFONT font = nullptr);

// A visible, tab-stop owner-drawn push button; icon is a button_icons cell or -1.
// Its parent paints it by passing WM_DRAWITEM to draw_owner_button.
HWND create_push_button(HWND parent, int id, const char* caption, int icon, int x, int y, int width, int height);
// True when the item was one of our owner-drawn push buttons and is painted.
bool draw_owner_button(HWND parent, const DRAWITEMSTRUCT* item);
// A push button's caption font instead of the focus-dependent one (null removes it).
void set_button_font(HWND button, HFONT font);

// A visible, tab-stop edit box with a sunken edge and font_normal.
HWND create_edit(HWND parent, int id, DWORD style, int x, int y, int width, int height);

bool register_tool_button_class(HINSTANCE instance);
// tooltip "" for none; the tooltip is also the button's window text.
HWND create_tool_button(HWND parent, int id, int icon, const char* tooltip, int x, int y, int width, int height);

// Once per UI thread, after the window classes: themes every standard dialog on activation.
void install_dialog_hook();
void theme_dialog_once(HWND dialog);

// Moves every push button of the dialog to row y; right-anchored ones keep their distance from the right.
void place_buttons_at(HWND dialog, int y);
// Centres over the owner (when visible and not minimised) or the work area; stays inside the work area.
// The desktop less the taskbar; the whole screen when the system cannot say.
RECT desktop_work_area();
void center_window(HWND window, HWND owner);
