// Copying local text to the Windows clipboard (window code, not core): the
// Unicode text, the Windows-1251 text itself and the Russian locale, so
// that every program reads the Cyrillic letters whatever its code page.
#pragma once

#include <windows.h>

// Line feeds become CR LF on the clipboard. False when the clipboard could
// not be opened or took none of the formats; nothing is copied then.
bool copy_text_to_clipboard(HWND owner, const char* text);
