// Controls and popup menus under Wine: dialog theming and re-flow on a real
// dialog, the tool button's capture and command, push-button and menu item
// painting read back from an off-screen surface, and the menu record table.
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings.h"
#include "foundation/text.h"
#include "foundation/wide_binding.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"

namespace {

// An off-screen bitmap to paint on, whose pixels can be read straight from memory. It owns its
// device context and bitmap and frees them when the test's scope ends.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  unsigned char* bits = nullptr;
  int stride = 0;
  Surface(int w, int h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so row y starts at y * stride.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // DIB rows are padded to four bytes; the reading below must use the same stride that GDI
    // writes with.
    stride = (w * 3 + 3) & ~3;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
    // The bitmap selected before is kept because ours must be taken out of the context again
    // before it can be deleted.
    old = SelectObject(dc, bitmap);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) {
    // GDI may hold drawing calls back in a batch. Without the flush the memory could still show
    // the state before them.
    GdiFlush();
    const unsigned char* p = bits + y * stride + x * 3;
    // A 24-bit DIB stores blue, green, red, so the bytes are turned round for RGB.
    return RGB(p[2], p[1], p[0]);
  }
  // Searches a rectangle whose right and bottom edges are left out, for marks whose exact pixels
  // do not matter.
  bool any(int x0, int y0, int x1, int y1, COLORREF color) {
    for (int y = y0; y < y1; y++) {
      for (int x = x0; x < x1; x++) {
        if (at(x, y) == color) return true;
      }
    }
    return false;
  }
};

// Top-level windows need a display; children of a message-only window do not.
HWND message_host() {
  // Created on the first call and shared by all later ones; the tests destroy their own children
  // and leave this window alone.
  static HWND host = CreateWindowExA(0, "Static", "host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
  return host;
}

std::string read_caption(HWND window) {
  char buffer[64];
  wide_get_window_text(window, buffer, sizeof buffer);
  return buffer;
}

// The setup runs once per suite, not per test, and runs again for the painting suite that derives
// from this fixture. The theme must exist before any test paints or themes something, and it is
// released after the last one.
struct Controls : ::testing::Test {
  static void SetUpTestSuite() {
    bind_wide_functions();
    settings.font_size = 0;
    init_theme(GetModuleHandleA(nullptr));
    register_tool_button_class(GetModuleHandleA(nullptr));
  }
  static void TearDownTestSuite() { release_theme(); }
};

// ---- Dialog theming --------------------------------------------------------------------------

// An in-memory dialog template: a 200 x 100 dialog unit box with the given buttons.
struct TemplateButton {
  short x, y, cx, cy;
  WORD id;
  DWORD style;
  const wchar_t* caption;
  WORD class_atom = 0x0080;  // Button; 0x0082 is Static
};

// Writes the binary layout CreateDialogIndirectParam expects, as 16-bit words: header, title,
// font, then one entry per control. The order of the pushes is the format itself, so a word added
// or left out shifts everything after it.
std::vector<WORD> dialog_template(const std::vector<TemplateButton>& buttons, DWORD dialog_style) {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto text = [&](const wchar_t* s) {
    for (; *s; s++) t.push_back(*s);
    t.push_back(0);
  };
  auto align = [&]() {
    // Each control entry has to begin on a 4-byte boundary. An even number of words gives that,
    // provided the whole template is itself copied to an aligned address.
    if (t.size() % 2) t.push_back(0);
  };
  // DS_SETFONT promises that a point size and a typeface name follow the title; without it those
  // words would be read as the first control.
  dword(dialog_style | DS_SETFONT);
  dword(0);
  // The count must equal the number of entries written by the loop below.
  t.push_back((WORD)buttons.size());
  t.push_back(0), t.push_back(0), t.push_back(200), t.push_back(100);
  t.push_back(0), t.push_back(0);  // no menu, standard class
  text(L"Themed");
  t.push_back(8);
  text(L"Tahoma");
  for (const TemplateButton& b : buttons) {
    align();
    dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style);
    dword(0);
    t.push_back(b.x), t.push_back(b.y), t.push_back(b.cx), t.push_back(b.cy);
    t.push_back(b.id);
    // 0xFFFF says that a class number follows instead of a class name.
    t.push_back(0xFFFF), t.push_back(b.class_atom);
    text(b.caption);
    // An empty block of creation data closes the entry.
    t.push_back(0);
  }
  return t;
}

// Answering true to WM_INITDIALOG lets the system set the first focus; false for everything else
// leaves it to the default handling.
INT_PTR CALLBACK plain_dialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// By default a child of a message-only window; top-level ones are for the activation hook.
HWND make_dialog(const std::vector<TemplateButton>& buttons, bool top_level = false) {
  std::vector<WORD> t = dialog_template(buttons, top_level ? WS_POPUP | WS_CAPTION : WS_CHILD | WS_CAPTION);
  // Templates must be DWORD aligned.
  static std::vector<DWORD> storage;
  // Rounds up to whole DWORDs: 41 words need 82 bytes and get 21 DWORDs, which is 84. The buffer
  // is reused, so each call overwrites the template of the last one.
  storage.assign(t.size() / 2 + 1, 0);
  memcpy(storage.data(), t.data(), t.size() * sizeof(WORD));
  return CreateDialogIndirectParamW(GetModuleHandleA(nullptr), (LPCDLGTEMPLATEW)storage.data(),
                                    top_level ? nullptr : message_host(), plain_dialog, 0);
}

RECT child_rect(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // Passing two points converts both corners at once, from screen to dialog coordinates.
  MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
  return r;
}

TEST_F(Controls, ThemingMakesPushButtonsOwnerDrawnAndKeepsTheDefault) {
  // Both too narrow for their captions, close to the right edge.
  HWND dialog = make_dialog({{10, 10, 60, 14, 7, BS_AUTOCHECKBOX, L"Check"},
                             {150, 80, 22, 14, IDOK, BS_DEFPUSHBUTTON, L"OK"},
                             {175, 80, 22, 14, IDCANCEL, BS_PUSHBUTTON, L"Cancel"}});
  ASSERT_NE(dialog, nullptr);
  // Taken before theming, because the right edge of the template is what the re-flow must keep.
  RECT template_cancel = child_rect(dialog, IDCANCEL);
  theme_dialog_once(dialog);
  // The low four bits of a button's style hold its type. Default and owner-drawn are both types,
  // so a button cannot be both at once; that is why the default button is asked of the dialog
  // further down.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & 0xF, BS_OWNERDRAW);
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & 0xF, BS_OWNERDRAW);
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, 7), GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);
  EXPECT_EQ((HFONT)SendMessageA(GetDlgItem(dialog, 7), WM_GETFONT, 0, 0), theme.font_normal);
  EXPECT_EQ(LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), IDOK);
  // The property marks a dialog that has been themed; the hook test below tells themed from
  // untouched dialogs by it.
  EXPECT_NE(GetPropA(dialog, "pol"), nullptr);

  // The pair stays at the right edge, 6 pixels apart, each at least as wide as its caption needs.
  RECT client;
  GetClientRect(dialog, &client);
  RECT ok = child_rect(dialog, IDOK), cancel = child_rect(dialog, IDCANCEL);
  EXPECT_EQ(cancel.right, template_cancel.right);
  EXPECT_EQ(cancel.left - ok.right, 6);
  // The default button is measured with the bold font, since its caption is wider that way; Cancel
  // is measured with the normal one.
  EXPECT_GE(ok.right - ok.left, window_text_width(GetDlgItem(dialog, IDOK), true) + 26);
  EXPECT_GE(cancel.right - cancel.left, window_text_width(GetDlgItem(dialog, IDCANCEL), false) + 26);
  // The pair must still lie in the last sixth of the dialog, so that the test really covers the
  // right-aligned case.
  EXPECT_GT(cancel.right, client.right - client.right / 6);
  EXPECT_GE(cancel.bottom - cancel.top, 23);

  // A second call changes nothing.
  theme_dialog_once(dialog);
  RECT again = child_rect(dialog, IDOK);
  EXPECT_TRUE(EqualRect(&again, &ok));
  DestroyWindow(dialog);
}

// Declared ahead because its definition stands further down, with the window procedure it
// registers.
HWND make_parent();

TEST_F(Controls, OnlyOurOwnPushButtonsArePaintedForTheDialog) {
  HWND parent = make_parent();
  HWND ours = create_push_button(parent, 5, "OK", -1, 0, 0, 80, 23);
  // This button is owner-drawn as well, so the style alone cannot decide; the painter has to
  // recognise the buttons it made.
  HWND foreign = CreateWindowExA(0, "Button", "x", WS_CHILD | BS_OWNERDRAW, 0, 30, 80, 23, parent, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(ours, nullptr);
  Surface surface(80, 23);
  DRAWITEMSTRUCT item = {};
  item.CtlType = ODT_BUTTON;
  item.hDC = surface.dc;
  item.rcItem = {0, 0, 80, 23};
  item.hwndItem = foreign;
  EXPECT_FALSE(draw_owner_button(parent, &item));
  item.hwndItem = ours;
  // The item state is 0, so the middle of the top edge shows the plain border colour.
  EXPECT_TRUE(draw_owner_button(parent, &item));
  EXPECT_EQ(surface.at(40, 0), RGB(112, 140, 180));
  DestroyWindow(parent);
}

TEST_F(Controls, AShortButtonBecomes23PixelsHighAroundItsMiddle) {
  HWND dialog = make_dialog({{10, 40, 60, 6, 5, BS_PUSHBUTTON, L"Go"}});
  ASSERT_NE(dialog, nullptr);
  RECT before = child_rect(dialog, 5);
  // Guards the test itself: if the six dialog units came out at 23 pixels or more, there would be
  // nothing to grow.
  ASSERT_LT(before.bottom - before.top, 23);
  theme_dialog_once(dialog);
  RECT after = child_rect(dialog, 5);
  EXPECT_EQ(after.bottom - after.top, 23);
  // Half of the missing height goes above, cut to whole pixels: a 10-pixel button would move up by
  // (23 - 10) / 2 = 6.
  EXPECT_EQ(after.top, before.top - (23 - (before.bottom - before.top)) / 2);
  EXPECT_EQ(after.left, before.left);
  DestroyWindow(dialog);
}

TEST_F(Controls, RightAnchoredButtonsFollowTheEdgeWhenTheDialogGrows) {
  // In the 200-unit dialog "Cancel" has its middle at 145 + 25 = 170, in the right half, and
  // "Left" at 30, in the left half, so only the first should follow the edge.
  HWND dialog = make_dialog({{5, 80, 50, 14, 3, BS_PUSHBUTTON, L"Left"},
                             {145, 80, 50, 14, IDCANCEL, BS_PUSHBUTTON, L"Cancel"},
                             {10, 10, 60, 14, 7, BS_AUTOCHECKBOX, L"Check"}});
  ASSERT_NE(dialog, nullptr);
  RECT client;
  GetClientRect(dialog, &client);
  RECT cancel = child_rect(dialog, IDCANCEL), left = child_rect(dialog, 3), check = child_rect(dialog, 7);
  // Measured before anything moves, so the check at the end compares with the distance of the
  // template.
  int gap = client.right - cancel.right;
  place_buttons_at(dialog, 50);
  RECT window;
  GetWindowRect(dialog, &window);
  // Grows the dialog by 80 pixels in width only. The zeros for the position are ignored because of
  // SWP_NOMOVE.
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + 80, window.bottom - window.top,
               SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(dialog, &client);
  place_buttons_at(dialog, 60);
  RECT moved = child_rect(dialog, IDCANCEL), moved_left = child_rect(dialog, 3), moved_check = child_rect(dialog, 7);
  EXPECT_EQ(client.right - moved.right, gap);
  EXPECT_EQ(moved.top, 60);
  EXPECT_EQ(moved_left.left, left.left);
  EXPECT_EQ(moved_left.top, 60);
  EXPECT_TRUE(EqualRect(&moved_check, &check));  // a check box is not a button of the row
  DestroyWindow(dialog);
}

TEST_F(Controls, TheActivationHookThemesDialogsButLeavesMessageBoxesAlone) {
  install_dialog_hook();
  install_dialog_hook();  // once per thread, however often it is asked
  HWND dialog = make_dialog({{145, 80, 50, 14, IDOK, BS_DEFPUSHBUTTON, L"OK"}}, true);
  // Apart from an icon in a static control this template equals the one above, so that icon is
  // what makes the hook take it for a message box.
  HWND box = make_dialog({{10, 10, 20, 20, 9, SS_ICON, L"", 0x0082}, {145, 80, 50, 14, IDOK, BS_DEFPUSHBUTTON, L"OK"}},
                         true);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(box, nullptr);
  // The template does not make the dialogs visible. Each is shown and then activated, since
  // activation is what sets the hook to work.
  ShowWindow(dialog, SW_SHOW);
  SetActiveWindow(dialog);
  ShowWindow(box, SW_SHOW);
  SetActiveWindow(box);
  EXPECT_NE(GetPropA(dialog, "pol"), nullptr);
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & 0xF, BS_OWNERDRAW);
  EXPECT_EQ(GetPropA(box, "pol"), nullptr);
  // The untouched button type shows that the box was left as the system made it, beyond the
  // missing mark.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(box, IDOK), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  DestroyWindow(box);
  DestroyWindow(dialog);
}

TEST_F(Controls, CentringOverAnOwnerOrTheWorkArea) {
  HWND dialog = make_dialog({{145, 80, 50, 14, IDOK, BS_PUSHBUTTON, L"OK"}}, true);
  ASSERT_NE(dialog, nullptr);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  center_window(dialog, nullptr);
  RECT r;
  GetWindowRect(dialog, &r);
  // Halving an odd sum loses half a pixel, so a difference of one is allowed.
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, 1);
  // An owner that is not visible does not count.
  HWND hidden = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
  // Moved away first, so that an equal rectangle afterwards proves the window was centred again
  // and did not just stay put.
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  center_window(dialog, hidden);
  RECT again;
  GetWindowRect(dialog, &again);
  EXPECT_TRUE(EqualRect(&again, &r));
  DestroyWindow(hidden);
  DestroyWindow(dialog);
}

// ---- Tool button -------------------------------------------------------------------------------

struct Parent {
  static std::vector<int> commands;
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The low word of wparam is the control's id; the high word would be the notification code.
    if (message == WM_COMMAND) commands.push_back(LOWORD(wparam));
    return DefWindowProcA(window, message, wparam, lparam);
  }
};
std::vector<int> Parent::commands;

HWND make_parent() {
  // A class name can be registered only once in a process, while this function runs for many
  // tests.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA c = {};
    c.lpfnWndProc = Parent::proc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.lpszClassName = "ZrvControlsTestParent";
    RegisterClassA(&c);
    registered = true;
  }
  // Clears what an earlier test left behind, so every test counts from an empty list. A second
  // call within one test would therefore lose its commands.
  Parent::commands.clear();
  return CreateWindowExA(0, "ZrvControlsTestParent", "", WS_CHILD, 0, 0, 200, 100, message_host(), nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

TEST_F(Controls, AToolButtonClickSendsItsIdAndReleasesTheCapture) {
  HWND parent = make_parent();
  HWND tool = create_tool_button(parent, 42, 3, "Smileys", 10, 10, 26, 24);
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(read_caption(tool), std::string("Smileys"));
  // Mouse messages are sent, not posted, so each has been handled in full when the next line looks
  // at the capture.
  SendMessageA(tool, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), tool);
  // The point is inside the 26 x 24 button, so the release counts as a click: the capture goes
  // first and exactly one command follows.
  SendMessageA(tool, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_EQ(Parent::commands.size(), 1u);
  EXPECT_EQ(Parent::commands[0], 42);
  DestroyWindow(parent);
}

// Tools of every tooltip of this thread (the buttons share one).
BOOL CALLBACK count_tools(HWND window, LPARAM sum) {
  char name[32] = {};
  GetClassNameA(window, name, sizeof name);
  if (text_equal_nocase(name, TOOLTIPS_CLASSA)) *(int*)sum += (int)SendMessageA(window, TTM_GETTOOLCOUNT, 0, 0);
  return TRUE;
}
int tooltip_tools() {
  int total = 0;
  EnumThreadWindows(GetCurrentThreadId(), count_tools, (LPARAM)&total);
  return total;
}

TEST_F(Controls, AToolButtonsTipGoesWithTheButton) {
  HWND parent = make_parent();
  // Tools that other tests may have left are counted first, so the checks look only at the
  // difference.
  int before = tooltip_tools();
  const char* tips[] = {"Smileys", "Font", ""};
  for (int i = 0; i < 3; i++) ASSERT_NE(create_tool_button(parent, 50 + i, i, tips[i], 30 * i, 0, 26, 24), nullptr);
  EXPECT_EQ(tooltip_tools(), before + 2);  // none for the button without a tip
  // Destroying one button must take out its own tool and leave the other; destroying the parent
  // then does the same for the buttons that remain.
  DestroyWindow(GetDlgItem(parent, 50));
  EXPECT_EQ(tooltip_tools(), before + 1);
  DestroyWindow(parent);
  EXPECT_EQ(tooltip_tools(), before);
}

TEST_F(Controls, AToolButtonLetsGoOfTheMouseOnButtonUpAfterTheMouseLeft) {
  HWND parent = make_parent();
  HWND tool = create_tool_button(parent, 43, 3, "", 10, 10, 26, 24);
  // The move makes the button hot before the press, the same order a real mouse would give.
  SendMessageA(tool, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  SendMessageA(tool, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_EQ(GetCapture(), tool);
  // The leave drops the press, but the capture stays until the button goes up. That release must
  // still let go of the mouse, without a command.
  SendMessageA(tool, WM_MOUSELEAVE, 0, 0);
  SendMessageA(tool, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Parent::commands.empty());
  // Released outside without a leave: no command either.
  SendMessageA(tool, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // A captured window gets points outside itself too. The low word 0xFFFD has to be read as a
  // signed number to mean 3 pixels left of the button.
  SendMessageA(tool, WM_LBUTTONUP, 0, MAKELPARAM((WORD)-3, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Parent::commands.empty());
  DestroyWindow(parent);
}

// ---- Painting ----------------------------------------------------------------------------------

TEST_F(Controls, PushButtonBorderShowsTheState) {
  struct Case {
    int flags;
    COLORREF border;
  } cases[] = {{0, RGB(112, 140, 180)},
               {BUTTON_HOT, RGB(60, 120, 200)},
               {BUTTON_FOCUSED, RGB(60, 120, 200)},
               {BUTTON_DISABLED | BUTTON_HOT, RGB(190, 196, 206)}};
  for (const Case& c : cases) {
    Surface surface(80, 23);
    RECT r = {0, 0, 80, 23};
    draw_push_button(surface.dc, &r, "OK", -1, c.flags);
    // The middles of the top and left edges are read, which keeps clear of the corners.
    EXPECT_EQ(surface.at(40, 0), c.border) << c.flags;
    EXPECT_EQ(surface.at(0, 11), c.border) << c.flags;
    // Inside: the second row of the top half's gradient, and the first row of the bottom half.
    PushButtonColors colors = push_button_colors(c.flags);
    // The top half is 11 of the 23 rows, so row 1 is step 1 of 11. For a plain button red goes
    // from 255 towards 240: 255 - 15 / 11 is 254. Column 6 lies to the left of the caption.
    EXPECT_EQ(surface.at(6, 1), to_colorref(gradient_color(colors.top_from, colors.top_to, 1, 11))) << c.flags;
    // Row 11 is the first of the bottom half, where that gradient still has its starting colour.
    EXPECT_EQ(surface.at(6, 11), to_colorref(colors.bottom_from)) << c.flags;
  }
  Surface pressed(80, 23);
  RECT r = {0, 0, 80, 23};
  // The caption is empty so that no letter can cover the pixel in the middle.
  draw_push_button(pressed.dc, &r, "", -1, BUTTON_PRESSED);
  EXPECT_EQ(pressed.at(40, 11), RGB(160, 192, 232));
}

// Adds menu records to the themed fixture. Each test starts with a rewound table, since the
// painter accepts only items whose data points into it.
struct MenuPaint : Controls {
  void SetUp() override {
    menu_records.tracking = false;
    menu_records_begin_menu();
  }
  // The flags are a copy here, so whatever the call removes from them is lost on purpose; the
  // tests look only at the record.
  MenuItemRecord* record(const char* text, int icon, unsigned flags = 0) { return menu_record_take(text, icon, &flags); }
  void paint(Surface* surface, MenuItemRecord* r, UINT state, int width = 200) {
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_MENU;
    item.itemData = (ULONG_PTR)r;
    item.itemState = state;
    item.hDC = surface->dc;
    // 22 is the height that measuring gives a text item, so the painter gets the same room as in a
    // real menu.
    item.rcItem = {0, 0, width, 22};
    ASSERT_TRUE(draw_popup_item(&item));
  }
};

TEST_F(MenuPaint, ACheckedItemWithoutAnIconShowsTheTickOnTheAmberBox) {
  Surface surface(200, 22);
  paint(&surface, record("Sounds", -1), ODS_CHECKED);
  EXPECT_EQ(surface.at(12, 4), RGB(255, 238, 190));
  EXPECT_TRUE(surface.any(2, 1, 24, 21, RGB(30, 60, 120)));
  Surface with_icon(200, 22);
  paint(&with_icon, record("Sounds", 29), ODS_CHECKED);
  // An item with an icon keeps the amber box but must not have the tick drawn over its icon, so
  // the tick's colour may not appear anywhere in the box.
  EXPECT_FALSE(with_icon.any(2, 1, 24, 21, RGB(30, 60, 120)));
  EXPECT_EQ(with_icon.at(3, 2), RGB(255, 238, 190));
}

TEST_F(MenuPaint, AGreyedItemUnderThePointerGetsThePaleHighlightNotTheBlueOne) {
  Surface greyed(200, 22), live(200, 22);
  paint(&greyed, record("History", 16), ODS_SELECTED | ODS_GRAYED);
  paint(&live, record("History", 16), ODS_SELECTED);
  // Row 18 shows the fill and row 0 the frame. Both must be the pale pair for the greyed item,
  // although it carries the selected state too.
  EXPECT_EQ(greyed.at(100, 18), RGB(246, 247, 249));
  EXPECT_EQ(greyed.at(100, 0), RGB(200, 204, 212));
  EXPECT_EQ(live.at(100, 18), RGB(214, 230, 252));
  EXPECT_EQ(live.at(100, 0), RGB(110, 156, 222));
  // The faded icon differs from the live one.
  bool differs = false;
  // Compares the 16 x 16 icon area and stops at the first difference. The background differs
  // between the two as well, so this is a weak check of the icon itself.
  for (int y = 3; y < 19 && !differs; y++) {
    for (int x = 5; x < 21 && !differs; x++) differs = greyed.at(x, y) != live.at(x, y);
  }
  EXPECT_TRUE(differs);
}

TEST_F(MenuPaint, SeparatorsAndSubmenuArrows) {
  Surface separator(120, 7);
  DRAWITEMSTRUCT item = {};
  item.CtlType = ODT_MENU;
  item.itemData = (ULONG_PTR)menu_record_take_separator();
  item.hDC = separator.dc;
  item.rcItem = {0, 0, 120, 7};
  ASSERT_TRUE(draw_popup_item(&item));
  // The line is one pixel high in the middle of the 7 rows. It starts somewhere after column 31,
  // so the strip on the left stays white.
  EXPECT_EQ(separator.at(40, 3), RGB(197, 204, 216));
  EXPECT_EQ(separator.at(31, 3), RGB(255, 255, 255));
  EXPECT_EQ(separator.at(40, 2), RGB(255, 255, 255));

  Surface sub(200, 22);
  MenuItemRecord* r = record("Status", 100);
  // Set by hand because taking a record leaves it an ordinary item.
  r->submenu = true;
  paint(&sub, r, 0);
  // The arrow points right: the upper end of its base is at (188, 8) and its tip at (191, 11). The
  // pixel above the tip must be free, or the shape would not be a triangle.
  EXPECT_EQ(sub.at(200 - 12, 11 - 3), RGB(40, 60, 100));
  EXPECT_EQ(sub.at(200 - 9, 11), RGB(40, 60, 100));
  EXPECT_NE(sub.at(200 - 9, 11 - 1), RGB(40, 60, 100));
}

TEST_F(MenuPaint, ItemsThatAreNotOursAreLeftToTheOwner) {
  MenuItemRecord stranger = {};
  DRAWITEMSTRUCT item = {};
  item.CtlType = ODT_MENU;
  item.itemData = (ULONG_PTR)&stranger;
  // The device context is null, so the item has to be refused before anything is drawn.
  EXPECT_FALSE(draw_popup_item(&item));
  MEASUREITEMSTRUCT measure = {};
  measure.CtlType = ODT_MENU;
  measure.itemData = (ULONG_PTR)&stranger;
  EXPECT_FALSE(measure_popup_item(&measure));
  item.CtlType = ODT_BUTTON;
  // Even a record of our own is refused when the message is about a button and not a menu.
  item.itemData = (ULONG_PTR)record("x", -1);
  EXPECT_FALSE(draw_popup_item(&item));
}

TEST_F(Controls, MenusAttachRecordsAndThe161stItemIsPlainText) {
  HMENU menu = create_popup_menu();
  // Fills the table exactly, so the item added after the loop is the first without a record.
  for (int i = 0; i < MENU_RECORD_LIMIT; i++) append_menu_item(menu, 1000 + i, i % 51, "Item\tCtrl+I", 0);
  append_menu_item(menu, 2000, 0, "Plain", MENU_FLAG_DEFAULT);
  ASSERT_EQ(GetMenuItemCount(menu), MENU_RECORD_LIMIT + 1);
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &info));
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_EQ(((MenuItemRecord*)info.dwItemData)->icon, 0);
  EXPECT_STREQ(((MenuItemRecord*)info.dwItemData)->shortcut, "Ctrl+I");
  // The label is also the item's own text, for screen readers; drawing stays ours.
  wchar_t text[32] = {};
  // The result 4 is the length of "Item": the shortcut after the tab is not part of this text.
  EXPECT_EQ(GetMenuStringW(menu, 0, text, 32, MF_BYPOSITION), 4);
  EXPECT_EQ(std::wstring(text), L"Item");
  ASSERT_TRUE(GetMenuItemInfoA(menu, MENU_RECORD_LIMIT, TRUE, &info));
  EXPECT_FALSE(info.fType & MFT_OWNERDRAW);
  EXPECT_EQ(info.wID, 2000u);
  // Without a record there is nowhere to keep the default mark, so here the flag has to reach the
  // menu itself.
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 2000u);
  DestroyMenu(menu);

  // A fresh menu reuses the table from the start; a default item is drawn bold, not passed as a flag.
  HMENU next = create_popup_menu();
  // Two flags go different ways: the default one ends up in the record, and the greyed one is
  // passed on to the menu, as the state checks below show.
  append_menu_item(next, 1, 17, "About", MENU_FLAG_DEFAULT | MF_GRAYED);
  HMENU submenu = append_submenu(next, 100, "Status", 0);
  ASSERT_NE(submenu, nullptr);
  info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoA(next, 0, TRUE, &info));
  EXPECT_EQ((MenuItemRecord*)info.dwItemData, &menu_records.records[0]);
  EXPECT_TRUE(((MenuItemRecord*)info.dwItemData)->default_item);
  EXPECT_TRUE(info.fState & MFS_GRAYED);
  EXPECT_FALSE(info.fState & MFS_DEFAULT);
  // The item has to open the very menu that was returned, which the caller goes on to fill.
  EXPECT_EQ(GetSubMenu(next, 1), submenu);
  // The submenu's own entry takes the second record, right after "About".
  EXPECT_TRUE(menu_records.records[1].submenu);
  // A separator is drawn by us but is a separator to the menu: the keyboard steps over it.
  append_menu_separator(next);
  info.fMask = MIIM_FTYPE | MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfoA(next, 2, TRUE, &info));
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_TRUE(info.fType & MFT_SEPARATOR);
  EXPECT_TRUE(((MenuItemRecord*)info.dwItemData)->separator);
  DestroyMenu(next);
}

}  // namespace

namespace {

// Drives an open menu from a timer, as a user at the keyboard would.
struct MenuDriver {
  // Values from 0x10000 up stand for typed characters and lower ones for virtual keys, so 0x10000
  // + 'e' types an e while VK_DOWN presses the arrow.
  static std::vector<WPARAM> keys;
  static bool saw_menu;
  static bool owner_hooked;
  static HWND owner;
  static WNDPROC owner_proc;
  static UINT_PTR give_up;
  // A menu the keys did not close is closed after a while, so a failure never hangs the run.
  static void CALLBACK end(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    // Set back to 0 so that the code after the menu does not stop a timer that has already ended.
    give_up = 0;
    EndMenu();
  }
  // Runs once, from inside the menu's own message loop, the only place where the open menu can be
  // seen. It notes whether the menu exists and whether the owner's procedure has been replaced,
  // then sends the keys.
  static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is stopped; without this the keys would be typed again every 50
    // milliseconds.
    KillTimer(nullptr, id);
    // "#32768" is the window class the system uses for popup menus.
    HWND menu = FindWindowA("#32768", nullptr);
    saw_menu = menu != nullptr;
    owner_hooked = (WNDPROC)GetWindowLongA(owner, GWL_WNDPROC) != owner_proc;
    // With no keys the menu is simply closed, which stands for a user who dismisses it.
    if (keys.empty()) {
      EndMenu();
      return;
    }
    for (WPARAM key : keys) {
      if (key >= 0x10000) {
        // Posted in the wide form so that a character such as 0x0438 arrives whole. Posting puts
        // the keys in the queue, where the menu's loop reads them in order.
        PostMessageW(menu ? menu : owner, WM_CHAR, key - 0x10000, 0);
      } else {
        PostMessageA(menu ? menu : owner, WM_KEYDOWN, key, 0);
      }
    }
    give_up = SetTimer(nullptr, 0, 1000, end);
  }
};
std::vector<WPARAM> MenuDriver::keys;
bool MenuDriver::saw_menu;
bool MenuDriver::owner_hooked;
HWND MenuDriver::owner;
WNDPROC MenuDriver::owner_proc;
UINT_PTR MenuDriver::give_up;

// owner_class: a system control (a Unicode window) or one of the program's own kind (an ANSI window).
int track_with_keys(std::vector<WPARAM> keys, const char* owner_class = "Static") {
  HWND owner = CreateWindowExA(0, owner_class, "owner", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  MenuDriver::keys = keys;
  MenuDriver::saw_menu = false;
  MenuDriver::owner_hooked = false;
  MenuDriver::owner = owner;
  // Read before the menu opens, so it is the original procedure for both comparisons, during and
  // after.
  MenuDriver::owner_proc = (WNDPROC)GetWindowLongA(owner, GWL_WNDPROC);
  HMENU menu = create_popup_menu();
  append_menu_item(menu, 11, 16, "History\tCtrl+H", 0);
  append_menu_separator(menu);
  append_menu_item(menu, 12, 35, "Exit", 0);
  append_menu_item(menu, 13, 28, "\xC8\xE7\xEC\xE5\xED\xE8\xF2\xFC", 0);  // "Изменить"
  // The timer must be started first, because the next call does not return until the menu has
  // closed.
  SetTimer(nullptr, 0, 50, MenuDriver::tick);
  int command = track_popup_menu(menu, owner, 20, 20, 0);
  // When the keys closed the menu, the fallback timer is still pending. Left running, it could end
  // the menu of the next call.
  if (MenuDriver::give_up) KillTimer(nullptr, MenuDriver::give_up);
  MenuDriver::give_up = 0;
  EXPECT_EQ((WNDPROC)GetWindowLongA(owner, GWL_WNDPROC), MenuDriver::owner_proc) << "the owner's procedure is back";
  EXPECT_FALSE(menu_records.tracking);
  EXPECT_FALSE(IsMenu(menu)) << "the menu is destroyed";
  DestroyWindow(owner);
  return command;
}

TEST_F(Controls, ATrackedMenuReturnsTheChosenCommandOrZeroWhenDismissed) {
  EXPECT_EQ(track_with_keys({}), 0);
  EXPECT_TRUE(MenuDriver::saw_menu);
  EXPECT_TRUE(MenuDriver::owner_hooked) << "the owner answers for the menu's items while it is open";
  // The first arrow press highlights the first item, so one press and Enter give command 11.
  EXPECT_EQ(track_with_keys({VK_DOWN, VK_RETURN}), 11) << MenuDriver::saw_menu;
  // The separator is skipped on the way down.
  EXPECT_EQ(track_with_keys({VK_DOWN, VK_DOWN, VK_RETURN}), 12);
  // A typed letter chooses the item it starts.
  EXPECT_EQ(track_with_keys({0x10000 + 'e'}), 12);
  EXPECT_EQ(track_with_keys({0x10000 + 'H'}), 11);
}

TEST_F(Controls, ATypedCyrillicLetterChoosesItsItemWhateverTheOwnersTextForm) {
  // The program's own windows are ANSI windows; this run's code page has no Cyrillic letters.
  WNDCLASSA own = {};
  // The default procedure is enough, since the owner's answers for the menu come from the
  // procedure put in place while it is open.
  own.lpfnWndProc = DefWindowProcA;
  own.hInstance = GetModuleHandleA(nullptr);
  own.lpszClassName = "ZrvMenuOwnerTest";
  RegisterClassA(&own);
  struct Case {
    WPARAM key;
    int command;
  } cases[] = {{0x10000 + 0x0438, 13}, {0x10000 + 0x0418, 13}, {0x10000 + 'h', 11}};
  // Every key is tried with both kinds of owner. 0x0438 and 0x0418 are the small and capital form
  // of the label's first letter, and 'h' shows that Latin letters still work next to them.
  for (const char* owner_class : {"Static", "ZrvMenuOwnerTest"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(track_with_keys({c.key}, owner_class), c.command) << owner_class << " " << (c.key - 0x10000);
    }
  }
}

}  // namespace
