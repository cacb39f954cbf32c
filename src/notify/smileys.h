// The smiley table (20 smileys, index = picture in smiley_icons, a main
// code and up to two others), the matching rule the history view draws
// with, and the picker's cell and insertion arithmetic.
#pragma once

const int SMILEY_COUNT = 20;

struct Smiley {
  const char* codes[3];  // the main code first; null ends the list
};
const Smiley* smiley_table();

struct SmileyMatch {
  int index;   // -1 none
  int length;  // bytes of the code matched
};
// At text: the longest code of any smiley that starts there (equal lengths:
// the first in table order); "://" is never smiley 11.
SmileyMatch match_smiley(const char* text);

// The picker: 5 columns and 4 rows of 28-pixel cells; -1 outside.
int smiley_picker_cell(int x, int y);
// What picking inserts at the caret: a space first unless the caret is at
// the start or after a space or line break, then the code and a space.
// previous: the character before the caret, 0 at the start.
void smiley_insertion(char previous, const char* code, char* dst, int size);
