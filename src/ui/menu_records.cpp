/*
 * Hands out menu item records in order from one fixed table, splitting each item's text at its
 * first tab, and then answers questions about them: whether a pointer is a record, how large the
 * item is, and which item a typed letter picks. Records are not returned singly. The count goes
 * back to zero as a whole when a menu is begun outside tracking, and from then on the old slots
 * are filled again.
 */
#include "ui/menu_records.h"

#include "foundation/text.h"

MenuRecordTable menu_records;

void menu_records_begin_menu() {
  // Items of an open menu point into the table, so a reset during tracking would let new items
  // overwrite them.
  if (!menu_records.tracking) menu_records.count = 0;
}

static MenuItemRecord* take_blank() {
  if (menu_records.count >= MENU_RECORD_LIMIT) return nullptr;
  MenuItemRecord* record = &menu_records.records[menu_records.count++];
  // A reused slot still holds the text and flags of an earlier menu. The icon then needs -1, since
  // 0 is a real cell.
  mem_fill(record, 0, (int)sizeof *record);
  record->icon = -1;
  return record;
}

MenuItemRecord* menu_record_take(const char* text, int icon, unsigned* flags) {
  MenuItemRecord* record = take_blank();
  // *flags is still untouched here, so the caller of a full table can see the default flag and
  // handle it itself.
  if (!record) return nullptr;
  const char* source = text ? text : "";
  const char* tab = text_find_byte(source, '\t');
  if (tab) {
    // The length includes the terminator: "Open\tCtrl+O" has its tab at 4, so n is 5.
    int n = (int)(tab - source) + 1;
    text_copy(record->label, source, n < (int)sizeof record->label ? n : (int)sizeof record->label);
    text_copy(record->shortcut, tab + 1, sizeof record->shortcut);
  } else {
    text_copy(record->label, source, sizeof record->label);
  }
  record->icon = icon;
  if (flags && (*flags & MENU_FLAG_DEFAULT)) {
    record->default_item = true;
    *flags &= ~MENU_FLAG_DEFAULT;
  }
  return record;
}

MenuItemRecord* menu_record_take_separator() {
  MenuItemRecord* record = take_blank();
  if (record) record->separator = true;
  return record;
}

bool menu_record_owned(const void* record) {
  const MenuItemRecord* first = &menu_records.records[0];
  const MenuItemRecord* end = first + MENU_RECORD_LIMIT;
  const MenuItemRecord* p = (const MenuItemRecord*)record;
  // Pointers from elsewhere compare only through their addresses.
  unsigned long long a = (unsigned long long)(const void*)p;
  // The range is the whole table, not just the slots counted as taken.
  if (a < (unsigned long long)(const void*)first || a >= (unsigned long long)(const void*)end) return false;
  // An address inside the table but not at the start of a record leaves a remainder and is
  // refused.
  return (a - (unsigned long long)(const void*)first) % sizeof(MenuItemRecord) == 0;
}

// A label of 50 and a shortcut of 30 give 50 + 30 + 72 = 152; without a shortcut the width is 50 +
// 48 = 98. Separators ignore both widths.
void measure_menu_record(const MenuItemRecord* record, int label_width, int shortcut_width, int* width, int* height) {
  if (record->separator) {
    *width = 40;
    *height = 7;
    return;
  }
  *height = 22;
  *width = label_width + (record->shortcut[0] ? shortcut_width + 72 : 48);
}

static unsigned char key_letter(const MenuItemRecord* record) {
  const char* label = record->label;
  for (const char* p = label; *p; p++) {
    // A doubled "&" is a literal one and is stepped over as a pair, so "A&&B&C" yields C. A lone
    // "&" at the end counts for nothing.
    if (p[0] == '&' && p[1] && p[1] != '&') return fold_case((unsigned char)p[1]);
    if (p[0] == '&' && p[1] == '&') p++;
  }
  return fold_case((unsigned char)label[0]);
}

int menu_key_item(const MenuItemRecord* const* items, const bool* greyed, int count, int highlighted,
                  unsigned char key, bool* execute) {
  *execute = false;
  unsigned char wanted = fold_case(key);
  if (wanted == 0 || wanted == ' ') return -1;
  int first = -1, matches = 0;
  // Searching from the item after the highlighted one makes repeated presses cycle through the matches.
  for (int step = 1; step <= count; step++) {
    // With 5 items and 3 highlighted the order is 4, 0, 1, 2, 3, so the highlighted item comes
    // last. With none highlighted it starts at 0.
    int i = ((highlighted < 0 ? -1 : highlighted) + step) % count;
    if (i < 0) i += count;
    const MenuItemRecord* record = items[i];
    if (!record || record->separator || !record->label[0]) continue;
    if (key_letter(record) != wanted) continue;
    if (first < 0) first = i;
    // The loop goes on after the first match because execute depends on the total.
    matches++;
  }
  if (first >= 0 && matches == 1 && !greyed[first]) *execute = true;
  return first;
}
