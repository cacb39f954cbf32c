// The smiley picker as a real window under Wine: every cell of its grid is
// inside the client area, it opens above the button, and a pick puts the
// code into the input box with the spacing of smiley_insertion.
#include "notify/smiley_picker.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/wide_binding.h"

namespace {

struct SmileyPickerWindow : ::testing::Test {
  static void SetUpTestSuite() {
    bind_wide_functions();
  }
  void SetUp() override {
    owner = CreateWindowExA(0, "Static", "owner", WS_POPUP | WS_VISIBLE, 100, 300, 300, 200, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 300, 100, owner, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }
  void TearDown() override {
    HWND picker = FindWindowA("ZrvSmiles", nullptr);
    if (picker) DestroyWindow(picker);
    DestroyWindow(owner);
  }
  std::string edit_text() {
    char text[256] = "";
    GetWindowTextA(edit, text, sizeof text);
    return text;
  }
  HWND owner = nullptr, edit = nullptr;
};

TEST_F(SmileyPickerWindow, TheWholeGridIsInsideTheClientAreaAboveTheButton) {
  const int button_left = 120, button_top = 400;
  show_smiley_picker(owner, edit, button_left, button_top);
  HWND picker = FindWindowA("ZrvSmiles", nullptr);
  ASSERT_NE(picker, nullptr);
  RECT client, outer;
  GetClientRect(picker, &client);
  GetWindowRect(picker, &outer);
  // The last cell's frame ends at 4 * 28 + 32 across and 3 * 28 + 32 down.
  EXPECT_GE(client.right, 144);
  EXPECT_GE(client.bottom, 116);
  EXPECT_EQ(outer.left, button_left);
  EXPECT_LE(outer.bottom, button_top);
}

TEST_F(SmileyPickerWindow, APickInsertsTheCodeWithItsSpacing) {
  struct {
    const char* before;
    int cell;
    const char* after;
  } cases[] = {{"hi", 0, "hi :) "}, {"hi ", 0, "hi :) "}, {"", 10, "XD "}, {"a", 19, "a *BEER* "}};
  for (auto& c : cases) {
    SetWindowTextA(edit, c.before);
    SendMessageA(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
    show_smiley_picker(owner, edit, 120, 400);
    HWND picker = FindWindowA("ZrvSmiles", nullptr);
    ASSERT_NE(picker, nullptr);
    int x = (c.cell % 5) * 28 + 18, y = (c.cell / 5) * 28 + 18;
    SendMessageA(picker, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(edit_text(), c.after) << c.before << " " << c.cell;
    EXPECT_EQ(FindWindowA("ZrvSmiles", nullptr), nullptr);  // closed by the release
  }
}

}  // namespace
