/*
 * Builds a private copy of the text with normalised line ends, turns it into one movable global
 * block per clipboard format, and hands each block to the clipboard.
 */
#include "foundation/clipboard.h"

#include "foundation/text.h"

namespace {

const UINT LOCAL_CODE_PAGE = 1251;
const LCID RUSSIAN_LOCALE = 1049;

// The text with a CR in front of every LF that has none (mem_free).
char* with_crlf(const char* text, int* length) {
  int n = text_length(text);
  int bare = 0;
  for (int i = 0; i < n; i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bare++;
  }
  // Room for one CR per bare LF plus the terminator: "a\nb" has n = 3 and bare = 1, so 5 bytes,
  // and *length becomes 4.
  char* out = static_cast<char*>(mem_alloc(n + bare + 1));
  if (!out) return nullptr;
  int at = 0;
  for (int i = 0; i < n; i++) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out[at++] = '\r';
    out[at++] = text[i];
  }
  out[at] = 0;
  *length = at;
  return out;
}

HGLOBAL global_copy(const void* data, SIZE_T size) {
  // SetClipboardData needs a movable block, and an unlocked one.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  CopyMemory(p, data, size);
  GlobalUnlock(block);
  return block;
}

// The clipboard owns the block once it took it; otherwise it is ours to free.
bool put(UINT format, HGLOBAL block) {
  if (!block) return false;
  if (SetClipboardData(format, block)) return true;
  GlobalFree(block);
  return false;
}

HGLOBAL unicode_block(const char* text, int length) {
  // length + 1 includes the terminator, so wide counts it and the block ends in a zero.
  int wide = MultiByteToWideChar(LOCAL_CODE_PAGE, 0, text, length + 1, nullptr, 0);
  if (wide <= 0) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(wide) * sizeof(WCHAR));
  if (!block) return nullptr;
  WCHAR* p = static_cast<WCHAR*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return nullptr;
  }
  MultiByteToWideChar(LOCAL_CODE_PAGE, 0, text, length + 1, p, wide);
  GlobalUnlock(block);
  return block;
}

}  // namespace

bool copy_text_to_clipboard(HWND owner, const char* text) {
  int length = 0;
  char* copy = with_crlf(text, &length);
  if (!copy) return false;
  if (!OpenClipboard(owner)) {
    mem_free(copy);
    return false;
  }
  // The old contents are lost from here on, even if both text formats fail.
  EmptyClipboard();
  bool any = put(CF_UNICODETEXT, unicode_block(copy, length));
  // put stands left of || so that it runs even after the Unicode text succeeded.
  any = put(CF_TEXT, global_copy(copy, static_cast<SIZE_T>(length) + 1)) || any;
  LCID locale = RUSSIAN_LOCALE;
  if (any) put(CF_LOCALE, global_copy(&locale, sizeof locale));
  CloseClipboard();
  mem_free(copy);
  return any;
}
