// The smiley picker (class ZrvSmiles): a small pop-up of the 20 pictures
// that the conversation window's "Smileys" button opens; picking one puts
// its code into the input box at the caret, undoably.
#pragma once

#include <windows.h>

// Opens above (x, y), the top of the button: its top-left corner at x and 122 pixels higher.
void show_smiley_picker(HWND owner, HWND target, int x, int y);
