/*
 * Finds the smiley code at a position in a text and does the picker's arithmetic: which cell a
 * point hits and what a pick inserts. The functions keep no state and share one constant table,
 * whose row number is the smiley's index.
 */
#include "notify/smileys.h"

#include "foundation/text.h"

static const Smiley smileys[SMILEY_COUNT] = {
    {{":)", ":-)", "=)"}},   {{":(", ":-(", nullptr}}, {{";)", ";-)", nullptr}}, {{":D", ":-D", ":d"}},
    {{":P", ":-P", ":p"}},   {{"8)", "B-)", nullptr}}, {{":-*", ":*", nullptr}}, {{":O", ":-O", ":o"}},
    {{":'(", nullptr, nullptr}}, {{">:(", nullptr, nullptr}}, {{"XD", "xD", nullptr}}, {{":/", ":-/", nullptr}},
    {{":$", nullptr, nullptr}},  {{"]:->", nullptr, nullptr}}, {{"O:-)", nullptr, nullptr}},
    {{"*LOVE*", nullptr, nullptr}}, {{"|-)", nullptr, nullptr}}, {{"<3", nullptr, nullptr}},
    {{"@}->--", nullptr, nullptr}}, {{"*BEER*", nullptr, nullptr}},
};

const Smiley* smiley_table() { return smileys; }

static bool starts_with(const char* text, const char* code, int* length) {
  int i = 0;
  // The text's closing zero differs from any code byte, so a short text ends the loop in time.
  for (; code[i]; i++)
    if (text[i] != code[i]) return false;
  *length = i;
  return true;
}

SmileyMatch match_smiley(const char* text) {
  SmileyMatch best = {-1, 0};
  if (!text || !*text) return best;
  for (int s = 0; s < SMILEY_COUNT; s++) {
    for (const char* code : smileys[s].codes) {
      if (!code) break;
      if (code[0] != text[0]) continue;
      int length;
      if (starts_with(text, code, &length) && length > best.length) best = SmileyMatch{s, length};
    }
  }
  if (best.index == 11 && text[0] == ':' && text[1] == '/' && text[2] == '/') best = SmileyMatch{-1, 0};
  return best;
}

int smiley_picker_cell(int x, int y) {
  // Division rounds toward zero, so x = -20 would otherwise land in column 0.
  if (x < 4 || y < 4) return -1;
  int column = (x - 4) / 28, row = (y - 4) / 28;
  int cell = column + 5 * row;
  // x = 150 gives column 5, which in row 0 would pass as cell 5, the start of the next row.
  return column <= 4 && cell <= 19 ? cell : -1;
}

void smiley_insertion(char previous, const char* code, char* dst, int size) {
  bool space_first = previous != 0 && previous != ' ' && previous != '\n' && previous != '\r';
  text_copy(dst, space_first ? " " : "", size);
  text_append(dst, code, size);
  text_append(dst, " ", size);
}
