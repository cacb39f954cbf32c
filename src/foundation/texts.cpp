/*
 * Picks dialog numbers and month names by the shared language flag, which is read on each call, so
 * a switch affects later calls only.
 */
#include "foundation/texts.h"

bool english = true;

int dialog_template_id(int number) {
  // In English 305 becomes 1305; 300 and 400 stay as they are.
  if (english && number >= 301 && number <= 399) return number + 1000;
  return number;
}

const char* month_abbreviation(int month) {
  static const char* const english_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const russian_months[12] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
  if (month < 1 || month > 12) return "";
  return english ? english_months[month - 1] : russian_months[month - 1];
}
