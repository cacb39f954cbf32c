#include "ui/menu_records.h"

#include "foundation/text.h"

MenuRecordTable menu_records;

void menu_records_begin_menu() {
  if (!menu_records.tracking) menu_records.count = 0;
}

static MenuItemRecord* take_blank() {
  if (menu_records.count >= MENU_RECORD_LIMIT) return nullptr;
  MenuItemRecord* record = &menu_records.records[menu_records.count++];
  mem_fill(record, 0, (int)sizeof *record);
  record->icon = -1;
  return record;
}

MenuItemRecord* menu_record_take(const char* text, int icon, unsigned* flags) {
  MenuItemRecord* record = take_blank();
  if (!record) return nullptr;
  const char* source = text ? text : "";
  const char* tab = text_find_byte(source, '\t');
  if (tab) {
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
  if (a < (unsigned long long)(const void*)first || a >= (unsigned long long)(const void*)end) return false;
  return (a - (unsigned long long)(const void*)first) % sizeof(MenuItemRecord) == 0;
}

void measure_menu_record(const MenuItemRecord* record, int label_width, int shortcut_width, int* width, int* height) {
  if (record->separator) {
    *width = 40;
    *height = 7;
    return;
  }
  *height = 22;
  *width = label_width + (record->shortcut[0] ? shortcut_width + 72 : 48);
}
