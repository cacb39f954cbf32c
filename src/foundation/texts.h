// The interface language and the pair table of user-visible texts: the
// English text as the program shows it and its Russian twin. Code asks
// with tr("English", "Russian") at the point of use.
#pragma once

extern bool english;
inline bool is_english() { return english; }
inline const char* tr(const char* english_text, const char* russian_text) {
  return english ? english_text : russian_text;
}
int dialog_template_id(int number);
// Month abbreviations in the current language, month 1-12.
const char* month_abbreviation(int month);
