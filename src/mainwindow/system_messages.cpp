/*
 * Keeps a bounded list of notifications in one global array and turns it into menu data on
 * request. Adding or clearing changes the array first and then calls the change observer, if one
 * is set. Menu building copies text and action out of the entries, so a built menu no longer
 * depends on the array.
 */
#include "mainwindow/system_messages.h"

#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"

SystemMessages system_messages;

static void notify_changed() {
  if (system_messages.changed) system_messages.changed();
}

void add_system_message(const char* title, const char* body, int icon, int kind, int arg) {
  SystemMessages& list = system_messages;
  if (list.count >= SYSTEM_MESSAGE_LIMIT) {
    // Entries 1-9 move down to 0-8 and the new one takes slot 9. This shifts positions, so a
    // pointer from newest_system_message may then show another entry.
    mem_move(&list.entries[0], &list.entries[1], (SYSTEM_MESSAGE_LIMIT - 1) * (int)sizeof(SystemMessage));
    list.count = SYSTEM_MESSAGE_LIMIT - 1;
  }
  SystemMessage* entry = &list.entries[list.count++];
  mem_fill(entry, 0, sizeof *entry);
  const char* t = title ? title : "";
  const char* b = body ? body : "";
  if (*t && *b) {
    text_copy(entry->text, t, sizeof entry->text);
    text_append(entry->text, ": ", sizeof entry->text);
    text_append(entry->text, b, sizeof entry->text);
  } else {
    text_copy(entry->text, *t ? t : b, sizeof entry->text);
  }
  // Runs after joining, so breaks from title and body are both caught; "\r\n" becomes two spaces.
  for (char* p = entry->text; *p; p++) {
    if (*p == '\r' || *p == '\n') *p = ' ';
  }
  entry->icon = icon;
  entry->kind = kind;
  entry->arg = arg;
  entry->time = system_unix_now();
  notify_changed();
}

void clear_system_messages() {
  system_messages.count = 0;
  notify_changed();
}

const SystemMessage* newest_system_message() {
  return system_messages.count > 0 ? &system_messages.entries[system_messages.count - 1] : nullptr;
}

void system_message_menu_text(const SystemMessage* entry, char* dst, int size) {
  char when[64];
  format_smart_time(entry->time, true, when, sizeof when);
  char line[SYSTEM_MESSAGE_TEXT_SIZE + 80];
  text_copy(line, when, sizeof line);
  text_append(line, "   ", sizeof line);
  text_append(line, entry->text, sizeof line);
  if (text_length(line) > SYSTEM_MENU_TEXT_LIMIT) {
    // Ending the string at index 67 leaves room for the three dots, 70 in total.
    line[SYSTEM_MENU_TEXT_LIMIT - 3] = 0;
    text_append(line, "...", sizeof line);
  }
  text_copy(dst, line, size);
}

int system_message_menu_icon(int icon) {
  if (icon >= 1000) return icon - 1000;
  if (icon >= 0 && icon <= 7) return 100 + icon;
  return 100;
}

void build_system_menu(const char* notice, SystemMenu* menu) {
  menu->count = 0;
  // Does no bounds check: ten entries, the separator and the clear item exactly fill the 12 slots.
  auto add = [menu]() -> SystemMenuItem* {
    SystemMenuItem* item = &menu->items[menu->count++];
    *item = SystemMenuItem{};
    return item;
  };
  if (system_messages.count == 0) {
    SystemMenuItem* item = add();
    item->id = 1;
    item->icon = 17;
    item->disabled = true;
    text_copy(item->text, notice && *notice ? notice : tr("No new system messages", "Нет новых системных сообщений"),
              sizeof item->text);
    return;
  }
  // With three entries the ids run 102, 101, 100 from the top.
  for (int i = system_messages.count - 1; i >= 0; i--) {
    const SystemMessage* entry = &system_messages.entries[i];
    SystemMenuItem* item = add();
    item->id = 100 + i;
    item->icon = system_message_menu_icon(entry->icon);
    system_message_menu_text(entry, item->text, sizeof item->text);
    item->kind = entry->kind;
    item->arg = entry->arg;
  }
  add();  // separator
  SystemMenuItem* clear = add();
  clear->id = 2;
  clear->icon = 43;
  text_copy(clear->text, tr("Clear list", "Очистить список"), sizeof clear->text);
}

bool system_menu_action(const SystemMenu* menu, int id, int* kind, int* arg) {
  // Rejects the separator, the notice and "Clear list", leaving kind and arg untouched.
  if (id < 100) return false;
  for (int i = 0; i < menu->count; i++) {
    if (menu->items[i].id == id) {
      *kind = menu->items[i].kind;
      *arg = menu->items[i].arg;
      return true;
    }
  }
  return false;
}

// Unlike clear_system_messages, this also drops the observer and notifies nobody.
void reset_system_messages() { system_messages = SystemMessages{}; }
