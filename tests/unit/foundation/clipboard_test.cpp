// The clipboard copy under Wine: what another program reads back.
#include "foundation/clipboard.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A message-only window that lives as long as the test's scope and serves as clipboard owner. The
// system class STATIC needs no registration.
struct OwnerWindow {
  HWND hwnd = CreateWindowExA(0, "STATIC", "clipboard owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ~OwnerWindow() { DestroyWindow(hwnd); }
};

// The has_ flags tell a format that is absent from one that is present but empty, which the
// empty-text case depends on.
struct Clipboard {
  std::wstring unicode;
  std::string ansi;
  LCID locale = 0;
  bool has_unicode = false, has_ansi = false, has_locale = false;
};

// Copies each format out while the clipboard is open, because the handles belong to the clipboard:
// they are not freed here and must not be used after CloseClipboard. A failed open is recorded as
// a test failure and gives a result with no format set.
Clipboard read_clipboard(HWND owner) {
  Clipboard c;
  if (!OpenClipboard(owner)) {
    ADD_FAILURE() << "cannot open the clipboard";
    return c;
  }
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    c.has_unicode = true;
    c.unicode = static_cast<const wchar_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    c.has_ansi = true;
    c.ansi = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  if (HANDLE h = GetClipboardData(CF_LOCALE)) {
    c.has_locale = true;
    c.locale = *static_cast<const LCID*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return c;
}

TEST(Clipboard, PutsUnicodeAnsiAndRussianLocaleWithCrLf) {
  OwnerWindow owner;
  ASSERT_NE(owner.hwnd, nullptr);
  struct Case { const char* local; const char* ansi; const wchar_t* unicode; } cases[] = {
      // Plain literals are Windows-1251 bytes.
      {"Привет\nмир", "Привет\r\nмир", L"\u041F\u0440\u0438\u0432\u0435\u0442\r\n\u043C\u0438\u0440"},
      {"a\r\nb\n\nc\n", "a\r\nb\r\n\r\nc\r\n", L"a\r\nb\r\n\r\nc\r\n"},  // existing pairs stay single
      {"\nЁ\xB9", "\r\nЁ\xB9", L"\r\n\u0401\u2116"},
      {"", "", L""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(copy_text_to_clipboard(owner.hwnd, c.local));
    Clipboard got = read_clipboard(owner.hwnd);
    ASSERT_TRUE(got.has_unicode);
    ASSERT_TRUE(got.has_ansi);
    EXPECT_EQ(got.unicode, std::wstring(c.unicode));
    EXPECT_EQ(got.ansi, std::string(c.ansi));
    EXPECT_TRUE(got.has_locale);
    // 1049 is 0x0419, the Russian locale identifier.
    EXPECT_EQ(got.locale, 1049u);
  }
}

TEST(Clipboard, LongTextIsCopiedWhole) {
  OwnerWindow owner;
  std::string text;
  for (int i = 0; i < 5000; i++) text += "строка\n";
  ASSERT_TRUE(copy_text_to_clipboard(owner.hwnd, text.c_str()));
  Clipboard got = read_clipboard(owner.hwnd);
  // Each line is 7 bytes in Windows-1251 and gains one CR, so 35000 becomes 40000. The wide text
  // has the same count, since each of these bytes becomes one UTF-16 unit.
  EXPECT_EQ(got.ansi.size(), text.size() + 5000);
  EXPECT_EQ(got.unicode.size(), text.size() + 5000);
  EXPECT_EQ(got.unicode.substr(0, 8), L"\u0441\u0442\u0440\u043E\u043A\u0430\r\n");
}

struct Holder { HANDLE opened, release; };

DWORD WINAPI hold_clipboard(void* p) {
  Holder* h = static_cast<Holder*>(p);
  BOOL ok = OpenClipboard(nullptr);
  // Signalled even when the open failed, so that the test does not sit out its timeout; the exit
  // code carries the failure instead.
  SetEvent(h->opened);
  WaitForSingleObject(h->release, 10000);
  if (ok) CloseClipboard();
  return ok ? 0 : 1;
}

TEST(Clipboard, NothingIsCopiedWhenTheClipboardIsBusy) {
  OwnerWindow first, second;
  ASSERT_TRUE(copy_text_to_clipboard(first.hwnd, "before"));
  // Another program holds the clipboard open: the copy fails and leaves
  // what was there.
  DWORD holder_thread = 0;
  HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Holder holder = {opened, release};
  HANDLE thread = CreateThread(nullptr, 0, hold_clipboard, &holder, 0, &holder_thread);
  ASSERT_NE(thread, nullptr);
  // Without this wait the copy below could run before the thread has the clipboard open, and
  // succeed.
  ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(copy_text_to_clipboard(second.hwnd, "after"));
  SetEvent(release);
  // The thread closes the clipboard on its way out, so it has to end before read_clipboard can
  // open it.
  WaitForSingleObject(thread, 10000);
  // Starting from 1 makes a failed GetExitCodeThread count as a failure too.
  DWORD holder_result = 1;
  GetExitCodeThread(thread, &holder_result);
  EXPECT_EQ(holder_result, 0u) << "the holder could not open the clipboard";
  CloseHandle(thread);
  CloseHandle(opened);
  CloseHandle(release);
  EXPECT_EQ(read_clipboard(first.hwnd).ansi, "before");
}

}  // namespace
