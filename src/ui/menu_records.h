// The records of owner-drawn popup menu items: a fixed table of 160, split
// texts, icons and flags, and the measured size of an item. Pure: the popup
// menu window code attaches a record to each item it appends.
#pragma once

static const int MENU_RECORD_LIMIT = 160;
static const unsigned MENU_FLAG_DEFAULT = 0x1000;  // MF_DEFAULT, kept in the record, not passed on
// Icon numbers: below 100 a cell of menu_icons, 100 + s a cell of status_icons, -1 none.
static const int MENU_STATUS_ICON_BASE = 100;

struct MenuItemRecord {
  char label[119];    // the text up to the first tab
  char shortcut[23];  // the text after it, shown right-aligned
  int icon;
  bool separator;
  bool default_item;
  bool submenu;
};

struct MenuRecordTable {
  MenuItemRecord records[MENU_RECORD_LIMIT];
  int count;
  bool tracking;  // a menu is open: new menus keep taking records from where the table stands
};
extern MenuRecordTable menu_records;

// Empties the table unless a menu is being tracked.
void menu_records_begin_menu();
// A new record, or null when the table is full. *flags loses MENU_FLAG_DEFAULT.
MenuItemRecord* menu_record_take(const char* text, int icon, unsigned* flags);
MenuItemRecord* menu_record_take_separator();
// True when the pointer is one of the table's records (measure and draw
// requests for anything else go to the owner's own procedure).
bool menu_record_owned(const void* record);

// The item a typed letter chooses in an open menu. items[i] is the record of
// position i (null for items that are not ours), greyed[i] whether it is
// greyed, highlighted the position under the pointer or -1. The key letter
// of an item is the one after "&" when its label has one, else its first
// letter, compared without case. Returns the position, or -1 when no item
// has that letter; *execute is set when it is the only one and not greyed
// (the menu then chooses it at once, else it only moves there).
int menu_key_item(const MenuItemRecord* const* items, const bool* greyed, int count, int highlighted,
                  unsigned char key, bool* execute);

// Item size from the widths of its label and shortcut in the item's font.
void measure_menu_record(const MenuItemRecord* record, int label_width, int shortcut_width, int* width, int* height);
