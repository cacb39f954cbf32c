// The wide-text binding under Wine, whose ANSI code page here is not 1251:
// Cyrillic typed into or set on the system's controls comes back as the
// 1251 bytes, characters outside the code page as "?".
#include "foundation/wide_binding.h"

#include <commctrl.h>
#include <richedit.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/text.h"

namespace {

// "Ёжик" in Windows-1251, written as bytes so the test does not depend on the literal encoding.
const char HEDGEHOG[] = "\xA8\xE6\xE8\xEA";

// Every test using this fixture starts by binding the wide functions again and gets a fresh host
// window, so a test that switches wide_enabled off cannot affect the next one. A fatal assertion
// in SetUp skips the test body, but TearDown still runs.
struct WideBinding : ::testing::Test {
  HWND host = nullptr;
  void SetUp() override {
    bind_wide_functions();
    ASSERT_TRUE(wide_enabled) << "every wide function is bound on the NT family";
    // A message-only window: its children need no display.
    host = CreateWindowExA(0, "Static", "host", 0, 0, 0, 300, 200, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override {
    // host is still null when SetUp stopped before creating it. Destroying it also destroys the
    // children made by control(), so most tests leave their controls to this call.
    if (host) DestroyWindow(host);
  }
  // Creates a child of host through the wrapper under test. WS_CHILD is always added, so callers
  // pass only the styles particular to the class.
  HWND control(const char* class_name, DWORD style = 0) {
    return wide_create_window(0, class_name, "", WS_CHILD | style, 0, 0, 200, 100, host, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  }
};

// Reads the text through the wrapper and checks that the returned length excludes the terminator.
// The 64-byte buffer limits callers to texts of at most 63 bytes.
std::string read_back(HWND window) {
  char buffer[64];
  int n = wide_get_window_text(window, buffer, sizeof buffer);
  EXPECT_EQ(n, (int)strlen(buffer));
  return buffer;
}

TEST_F(WideBinding, TheCodePageOfThisRunIsNotCyrillic) {
  // Everything below means something only when the ANSI path would lose the letters.
  EXPECT_NE(GetACP(), 1251u);
}

TEST_F(WideBinding, CyrillicTypedIntoAnEditBoxReadsBackAsThe1251Bytes) {
  HWND edit = control("Edit");
  ASSERT_NE(edit, nullptr);
  // A Unicode window shows that the wrapper went through the wide creation call; an ANSI one would
  // pass typed letters through the system code page.
  EXPECT_TRUE(IsWindowUnicode(edit));
  const wchar_t typed[] = {0x0401, 0x0436, 0x0438, 0x043A};
  // Each WM_CHAR carries one UTF-16 unit, with a repeat count of 1 in the last argument.
  for (wchar_t c : typed) SendMessageW(edit, WM_CHAR, c, 1);
  EXPECT_EQ(read_back(edit), HEDGEHOG);
  EXPECT_EQ(wide_get_window_text_length(edit), 4);
  // The plain ANSI call, for contrast, cannot hold them in this code page.
  char ansi[16];
  GetWindowTextA(edit, ansi, sizeof ansi);
  EXPECT_NE(std::string(ansi), HEDGEHOG);
}

TEST_F(WideBinding, ACharacterOutside1251ReadsBackAsAQuestionMark) {
  HWND edit = control("Edit");
  // 0xD83D and 0xDE00 are the two halves of one character, so seven units are typed but six bytes
  // are expected: a, ?, 0xE6, 0x97, ?, z.
  const wchar_t typed[] = {L'a', 0x4E2D, 0x0436, 0x2015, 0xD83D, 0xDE00, L'z'};
  for (wchar_t c : typed) SendMessageW(edit, WM_CHAR, c, 1);
  // One "?" per character, also for one beyond the basic plane; the long dash has its own byte.
  EXPECT_EQ(read_back(edit), "a?\xE6\x97?z");
}

TEST_F(WideBinding, TextSetThroughTheWrappersRoundTripsOnSystemAndOwnWindows) {
  HWND edit = control("Edit");
  ASSERT_TRUE(wide_set_window_text(edit, HEDGEHOG));
  wchar_t wide[8] = {};
  // Reading with the system's own wide call checks that the control holds real Cyrillic letters. A
  // round trip through the wrappers alone would also pass if the bytes were stored unconverted.
  GetWindowTextW(edit, wide, 8);
  EXPECT_EQ(wide[0], 0x0401);
  EXPECT_EQ(wide[3], 0x043A);
  EXPECT_EQ(read_back(edit), HEDGEHOG);

  WNDCLASSA own = {};
  // An ANSI registration with DefWindowProcA gives a window that is not Unicode, the opposite case
  // to the Edit control above.
  own.lpfnWndProc = DefWindowProcA;
  own.hInstance = GetModuleHandleA(nullptr);
  own.lpszClassName = "ZrvWideTest";
  RegisterClassA(&own);
  HWND window = wide_create_window(0, "ZrvWideTest", HEDGEHOG, WS_CHILD, 0, 0, 100, 100, host, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowUnicode(window));
  EXPECT_EQ(read_back(window), HEDGEHOG);
  wide_set_window_text(window, "\xC4\xE0");  // "Да"
  EXPECT_EQ(read_back(window), "\xC4\xE0");
  GetWindowTextW(window, wide, 8);
  EXPECT_EQ(wide[0], 0x0414);
  DestroyWindow(window);
}

TEST_F(WideBinding, ReadingBackIntoASmallBufferTruncatesAndTerminates) {
  HWND edit = control("Edit");
  wide_set_window_text(edit, HEDGEHOG);
  // The filler shows that the terminator comes from the call: three bytes hold two letters and the
  // zero.
  char small[3] = {'x', 'x', 'x'};
  EXPECT_EQ(wide_get_window_text(edit, small, sizeof small), 2);
  EXPECT_EQ(std::string(small), "\xA8\xE6");
}

TEST_F(WideBinding, ListAndComboStringsRoundTripWhenTheControlKeepsThem) {
  // The second row is owner-drawn but has CBS_HASSTRINGS, so the control still stores text and
  // conversion must happen. Owner drawing alone does not decide it; the next test covers the combo
  // without that style.
  struct Case {
    const char* class_name;
    DWORD style;
    UINT add, get, count;
  } cases[] = {
      {"ComboBox", CBS_DROPDOWNLIST, CB_ADDSTRING, CB_GETLBTEXT, CB_GETCOUNT},
      {"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, CB_ADDSTRING, CB_GETLBTEXT, CB_GETCOUNT},
      {"ListBox", 0, LB_ADDSTRING, LB_GETTEXT, LB_GETCOUNT},
  };
  for (const Case& c : cases) {
    HWND list = control(c.class_name, c.style);
    ASSERT_NE(list, nullptr) << c.class_name;
    ASSERT_GE(wide_send_message(list, c.add, 0, (LPARAM)HEDGEHOG), 0);
    char buffer[32] = {};
    // Index 0 is the only string in the new list, and 4 is its length in bytes without the
    // terminator.
    EXPECT_EQ(wide_send_message(list, c.get, 0, (LPARAM)buffer), 4) << c.class_name;
    EXPECT_EQ(std::string(buffer), HEDGEHOG) << c.class_name << " " << c.style;
    DestroyWindow(list);
  }
}

TEST_F(WideBinding, AnOwnerDrawnComboWithoutStringsGetsItsItemDataUnconverted) {
  HWND combo = control("ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
  ASSERT_NE(combo, nullptr);
  // The "string" is the caller's own value; converting it would read through it as a pointer.
  LPARAM data = 0x12345678;
  LRESULT index = wide_send_message(combo, CB_ADDSTRING, 0, data);
  ASSERT_GE(index, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, index, 0), data);
  // For a combo without strings, CB_GETLBTEXT writes the item's value into the buffer, so the
  // target is an LPARAM and not a character array.
  LPARAM fetched = 0;
  wide_send_message(combo, CB_GETLBTEXT, index, (LPARAM)&fetched);
  EXPECT_EQ(fetched, data);
}

TEST_F(WideBinding, ListViewAndTabTextsGoThroughTheWideMessages) {
  HWND view = control(WC_LISTVIEWA, LVS_REPORT);
  ASSERT_NE(view, nullptr);
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 80;
  column.pszText = (char*)HEDGEHOG;
  EXPECT_EQ(wide_send_message(view, LVM_INSERTCOLUMNA, 0, (LPARAM)&column), 0);
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.pszText = (char*)HEDGEHOG;
  ASSERT_EQ(wide_send_message(view, LVM_INSERTITEMA, 0, (LPARAM)&item), 0);
  char buffer[32] = {};
  LVITEMA get = {};
  get.pszText = buffer;
  get.cchTextMax = sizeof buffer;
  EXPECT_EQ(wide_send_message(view, LVM_GETITEMTEXTA, 0, (LPARAM)&get), 4);
  EXPECT_EQ(std::string(buffer), HEDGEHOG);
  EXPECT_EQ(get.pszText, buffer);  // the caller's record keeps its own pointer

  HWND tabs = control(WC_TABCONTROLA);
  ASSERT_NE(tabs, nullptr);
  TCITEMA tab = {};
  tab.mask = TCIF_TEXT;
  tab.pszText = (char*)HEDGEHOG;
  EXPECT_EQ(wide_send_message(tabs, TCM_INSERTITEMA, 0, (LPARAM)&tab), 0);
  // The tab text is read with the plain wide message, so this checks what the control stored,
  // independently of the wrapper's reading side.
  wchar_t wide[8] = {};
  TCITEMW read = {};
  read.mask = TCIF_TEXT;
  read.pszText = wide;
  read.cchTextMax = 8;
  SendMessageW(tabs, TCM_GETITEMW, 0, (LPARAM)&read);
  EXPECT_EQ(wide[0], 0x0401);
  EXPECT_EQ(wide[1], 0x0436);
}

TEST_F(WideBinding, TooltipRichEditAndReplacedSelectionTextsGoThroughTheWideMessages) {
  // The tooltip is a popup without a parent, so control() does not fit and TearDown would not
  // remove it; the test destroys it itself.
  HWND tip = wide_create_window(0, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(tip, nullptr);
  TOOLINFOA tool = {};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = host;
  // With TTF_IDISHWND the id is a window handle. The pair hwnd and uId identifies the tool, so the
  // reading record and the later update must repeat the same values.
  tool.uId = (UINT_PTR)host;
  tool.lpszText = (char*)HEDGEHOG;
  ASSERT_TRUE(wide_send_message(tip, TTM_ADDTOOLA, 0, (LPARAM)&tool));
  auto tip_text = [&](std::wstring* out) {
    wchar_t wide[32] = {};
    TOOLINFOW read = {};
    read.cbSize = sizeof read;
    read.hwnd = host;
    read.uId = (UINT_PTR)host;
    read.lpszText = wide;
    SendMessageW(tip, TTM_GETTEXTW, 32, (LPARAM)&read);
    *out = wide;
  };
  std::wstring text;
  tip_text(&text);
  EXPECT_EQ(text, std::wstring(L"\x0401\x0436\x0438\x043A"));
  tool.lpszText = (char*)"\xC4\xE0";  // "Да"
  wide_send_message(tip, TTM_UPDATETIPTEXTA, 0, (LPARAM)&tool);
  tip_text(&text);
  EXPECT_EQ(text, std::wstring(L"\x0414\x0430"));
  DestroyWindow(tip);

  HWND edit = control("Edit");
  wide_set_window_text(edit, "ab");
  // An empty selection between "a" and "b" makes the replacement a pure insertion.
  SendMessageA(edit, EM_SETSEL, 1, 1);
  wide_send_message(edit, EM_REPLACESEL, FALSE, (LPARAM)HEDGEHOG);
  EXPECT_EQ(read_back(edit), std::string("a") + HEDGEHOG + "b");

  // Loading the library registers the RichEdit20A class, so it has to come before the control is
  // created.
  ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
  HWND rich = control("RichEdit20A", ES_MULTILINE);
  ASSERT_NE(rich, nullptr);
  EXPECT_TRUE(IsWindowUnicode(rich));
  wide_set_window_text(rich, "xx" "\xA8\xE6\xE8\xEA" "yy");
  char range_text[8];
  // The filler makes a missing terminator show up in the comparison below.
  memset(range_text, 'Z', sizeof range_text);
  // The range runs from position 2 up to but not including 6: it skips "xx" and takes the four
  // letters. They need five of the eight bytes with the terminator.
  TEXTRANGEA range = {{2, 6}, range_text};
  EXPECT_EQ(wide_send_message(rich, EM_GETTEXTRANGE, 0, (LPARAM)&range), 4);
  EXPECT_EQ(std::string(range_text), HEDGEHOG);
  DestroyWindow(rich);
}

TEST_F(WideBinding, WithoutTheWideFunctionsEveryWrapperIsItsAnsiFunction) {
  // As on the 95/98/ME family: nothing is converted, every call is the ANSI one.
  wide_enabled = false;
  HWND edit = control("Edit");
  ASSERT_NE(edit, nullptr);
  wide_set_window_text(edit, HEDGEHOG);
  char ansi[16], wrapped[16];
  GetWindowTextA(edit, ansi, sizeof ansi);
  wide_get_window_text(edit, wrapped, sizeof wrapped);
  EXPECT_EQ(std::string(wrapped), ansi);
  EXPECT_EQ(std::string(ansi), HEDGEHOG);  // the same bytes there and back through the system's code page
  HWND combo = control("ComboBox", CBS_DROPDOWNLIST);
  wide_send_message(combo, CB_ADDSTRING, 0, (LPARAM)HEDGEHOG);
  char item[16] = {};
  SendMessageA(combo, CB_GETLBTEXT, 0, (LPARAM)item);
  EXPECT_EQ(std::string(item), HEDGEHOG);
  // Restores the global flag and checks that binding again after it was cleared turns the wide
  // path back on.
  bind_wide_functions();
  EXPECT_TRUE(wide_enabled);
}

TEST(WideConversions, The1251TableBothWays) {
  // 0xC0 and 0xFF are the ends of the unbroken run of letters: 0x0410 + (0xFF - 0xC0) = 0x044F.
  // The other non-ASCII rows lie outside that run.
  struct Case {
    unsigned char byte;
    wchar_t unit;
  } cases[] = {{'A', L'A'}, {0xA8, 0x0401}, {0xB8, 0x0451}, {0xB9, 0x2116}, {0x88, 0x20AC},
               {0xC0, 0x0410}, {0xFF, 0x044F}, {0x97, 0x2014}, {0x80, 0x0402}};
  for (const Case& c : cases) {
    char text[2] = {(char)c.byte, 0};
    wchar_t wide[4];
    // A length of -1 means the source ends at its zero; the result does not count the terminator.
    EXPECT_EQ(ansi_to_wide(text, -1, wide, 4), 1);
    EXPECT_EQ(wide[0], c.unit) << (int)c.byte;
    char back[4];
    EXPECT_EQ(wide_to_ansi(wide, -1, back, 4), 1);
    // The cast matters where char is signed: 0xA8 would otherwise compare as a negative number.
    EXPECT_EQ((unsigned char)back[0], c.byte) << (int)c.byte;
  }
  // 0x98 has no character in the code page.
  wchar_t wide[4];
  ansi_to_wide("\x98", -1, wide, 4);
  EXPECT_EQ(wide[0], L'?');
  // This mapping goes one way: 0x2015 becomes 0x97, but the table above turns 0x97 into 0x2014.
  const wchar_t dash[] = {0x2015, 0};
  char back[4];
  wide_to_ansi(dash, -1, back, 4);
  EXPECT_EQ((unsigned char)back[0], 0x97);
}

TEST(WideConversions, LengthsAndBufferLimits) {
  wchar_t wide[4];
  // The capacity includes the terminator, so four units take "abc" and a zero.
  EXPECT_EQ(ansi_to_wide("abcdef", -1, wide, 4), 3);
  EXPECT_EQ(wide[3], 0);
  // With an explicit count the source need not end there; the zero after "ab" is added by the
  // call.
  EXPECT_EQ(ansi_to_wide("abcdef", 2, wide, 4), 2);
  EXPECT_EQ(wide[2], 0);
  EXPECT_EQ(ansi_to_wide(nullptr, -1, wide, 4), 0);
  char small[3];
  const wchar_t text[] = {0x0410, 0x0411, 0x0412, 0};
  EXPECT_EQ(wide_to_ansi(text, -1, small, 3), 2);
  EXPECT_EQ(small[2], 0);
  // A count of 0 means no characters, unlike -1, which reads up to the zero.
  EXPECT_EQ(wide_to_ansi(text, 0, small, 3), 0);
}

}  // namespace
