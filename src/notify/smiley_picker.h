// The smiley picker (class ZrvSmiles): a small pop-up of the 20 pictures
// that the conversation window's "Smileys" button opens; picking one puts
// its code into the input box at the caret, undoably.
#pragma once

#include <windows.h>

// Opens above (x, y), the top of the button: at x, with a 148 x 120 client
// area inside its caption and border, ending 2 pixels above y.
void show_smiley_picker(HWND owner, HWND target, int x, int y);
