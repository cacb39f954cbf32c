/*
 * Fills a MenuTree as a flat array in display order, where nesting is carried only by each node's
 * depth. Both menu builders first call begin, which copies the caller's facts into the tree; the
 * helpers then read that copy through a Builder that also holds the current depth. Every node is
 * appended by add, which applies the size limit and the greying, and the same status rows serve
 * both menus.
 */
#include "mainwindow/menu_model.h"

#include <cstdio>

#include "contacts/roster.h"
#include "foundation/text.h"
#include "foundation/texts.h"

namespace {

struct Builder {
  MenuTree* tree;
  int depth;
  const MenuFacts* facts;
};

// Appends one node at the current depth, or returns null once 64 are used, so a caller that
// touches the result must check it. The fullest main menu (from the tray, online, with unread
// services and authorization requests) takes 53 nodes.
MenuNode* add(Builder* b, int id, int icon, const char* text, unsigned flags) {
  MenuTree* t = b->tree;
  if (t->count >= MENU_NODE_LIMIT) return nullptr;
  MenuNode* n = &t->nodes[t->count++];
  *n = MenuNode{};
  n->id = id;
  n->icon = icon;
  text_copy(n->text, text ? text : "", sizeof n->text);
  n->depth = b->depth;
  // The callback can only add greying to the caller's flags, never lift it. Separators and submenu
  // headers have id 0, so it is not asked about them.
  if (id && b->facts->wired && !b->facts->wired(id)) flags |= NODE_GRAYED;
  n->flags = flags;
  return n;
}

void separator(Builder* b) {
  MenuNode* n = add(b, 0, -1, "", 0);
  if (n) n->separator = true;
}

void submenu(Builder* b, int icon, const char* text) {
  MenuNode* n = add(b, 0, icon, text, 0);
  if (n) n->submenu = true;
}

unsigned grey_if(bool condition) { return condition ? NODE_GRAYED : 0; }

void status_items(Builder* b) {
  const MenuFacts* f = b->facts;
  for (int s = 0; s <= 7; s++) {
    // Offline, row 7 is checked whatever own_status holds. Online with own_status 3, the checked
    // row is the one with id 1003 and icon 103.
    bool checked = (f->online && s == f->own_status) || (!f->online && s == 7);
    add(b, CMD_STATUS_FIRST + s, 100 + s, status_display_name(s), checked ? NODE_CHECKED : 0);
    // Splits the rows into the groups 0-1, 2-5, 6 and 7.
    if (s == 1 || s == 5 || s == 6) separator(b);
  }
}

// With 3 unread, a tab titled "Mail" reads "Mail (3)"; at zero the title stands alone. A long
// title is cut to the node's text size.
void service_item(Builder* b, int tab, int icon) {
  const MenuFacts* f = b->facts;
  const char* title = f->service_titles[tab] ? f->service_titles[tab] : service_title(tab);
  char text[MENU_NODE_TEXT_SIZE];
  if (f->service_unread[tab] > 0) {
    snprintf(text, sizeof text, "%s (%d)", title, f->service_unread[tab]);
  } else {
    text_copy(text, title, sizeof text);
  }
  add(b, CMD_SERVICE_FIRST + tab, icon, text, grey_if(!f->online));
}

bool any_service_unread(const MenuFacts* f) {
  for (int i = 0; i < SERVICE_COUNT; i++)
    if (f->service_unread[i] > 0) return true;
  return false;
}

// Must run before the other helpers. Resetting count is enough to reuse a tree, because add clears
// each node as it takes it.
void begin(MenuTree* tree, const MenuFacts* facts, Builder* b) {
  tree->count = 0;
  tree->facts = *facts;
  b->tree = tree;
  b->depth = 0;
  b->facts = &tree->facts;
}

}  // namespace

const char* service_title(int tab) {
  switch (tab) {
    case 0: return tr("Mail", "Почта");
    case 1: return "Plumora";
    case 2: return "Corvela";
    case 3: return tr("Blog", "Блог");
    case 4: return tr("Forums", "Форумы");
  }
  return "";
}

void build_status_menu(const MenuFacts* facts, MenuTree* tree) {
  Builder b;
  begin(tree, facts, &b);
  status_items(&b);
  separator(&b);
  add(&b, CMD_STATUS_MESSAGE, 41, tr("Status message...", "Статусное сообщение..."), grey_if(!facts->signed_in));
}

void build_main_menu(const MenuFacts* facts, MenuTree* tree) {
  Builder b;
  begin(tree, facts, &b);
  const MenuFacts* f = &tree->facts;
  bool online = f->online;
  bool unread = any_service_unread(f);
  if (f->from_tray) {
    add(&b, CMD_OPEN_HIDE, 34, f->main_visible ? tr("Hide Zorvi", "Скрыть Zorvi") : tr("Open Zorvi", "Открыть Zorvi"),
        NODE_DEFAULT);
    if (online && unread) add(&b, CMD_READ_ALL, 8, tr("Read all notifications", "Прочитать все уведомления"), 0);
    separator(&b);
  }

  submenu(&b, online ? 100 + f->own_status : 107, tr("Status", "Статус"));
  // Depth 1 makes the following nodes children of the header just added. It must go back to 0
  // before the next header, or that header would land inside this submenu.
  b.depth = 1;
  status_items(&b);
  separator(&b);
  add(&b, CMD_STATUS_MESSAGE_MAIN, 41, tr("Status message...", "Статусное сообщение..."), grey_if(!f->signed_in));
  b.depth = 0;

  submenu(&b, 14, tr("People", "Люди"));
  b.depth = 1;
  add(&b, CMD_ADD_CONTACT, 0, tr("Add contact...", "Добавить контакт..."), grey_if(!online));
  add(&b, CMD_FIND_PEOPLE, 26, tr("Find people...", "Поиск людей..."), grey_if(!online));
  add(&b, CMD_RANDOM_PARTNER, 25, tr("Random chat partner", "Случайный собеседник"), grey_if(!online));
  separator(&b);
  add(&b, CMD_CREATE_GROUP, 42, tr("Create group...", "Создать группу..."), grey_if(!online));
  add(&b, CMD_IGNORED, 39, tr("Ignored...", "Игнорируемые..."), grey_if(!online));
  if (f->auth_requests > 0) {
    char text[MENU_NODE_TEXT_SIZE];
    snprintf(text, sizeof text, tr("Authorization requests (%d)...", "Запросы авторизации (%d)..."), f->auth_requests);
    add(&b, CMD_AUTH_REQUESTS, -1, text, 0);
  }
  b.depth = 0;

  submenu(&b, 23, tr("Services", "Сервисы"));
  b.depth = 1;
  service_item(&b, 0, 21);
  service_item(&b, 1, 1);
  service_item(&b, 2, 20);
  // This tab has a fixed caption without a count, yet its unread number still enables the read-all
  // item, since any_service_unread checks all five tabs.
  add(&b, CMD_SERVICE_FIRST + 3, 4, tr("Write to blog...", "Написать в блог..."), grey_if(!online));
  service_item(&b, 4, 13);
  separator(&b);
  add(&b, CMD_READ_ALL, 8, tr("Read all notifications", "Прочитать все уведомления"), grey_if(!(online && unread)));
  add(&b, CMD_NOTIFY_SETTINGS, 27, tr("Notification settings...", "Настройки уведомлений..."), 0);
  separator(&b);
  add(&b, CMD_SIDE_PANEL, 2,
      f->side_panel_shown ? tr("Hide side panel", "Скрыть боковую панель") : tr("Show side panel", "Показать боковую панель"),
      0);
  b.depth = 0;

  separator(&b);
  add(&b, CMD_MY_PROFILE, 7, tr("My profile...", "Моя анкета..."), grey_if(!online));
  add(&b, CMD_CHANGE_AVATAR, 40, tr("Change avatar...", "Сменить аватар..."), grey_if(!online));
  add(&b, CMD_HISTORY, 16, tr("Message history...", "История сообщений..."), 0);
  separator(&b);
  add(&b, CMD_HIDE_OFFLINE, 49, tr("Hide offline contacts", "Скрыть контакты не в сети"), f->hide_offline ? NODE_CHECKED : 0);
  add(&b, CMD_SOUNDS, f->sounds_on ? 29 : 46, tr("Sounds", "Звуки"), f->sounds_on ? NODE_CHECKED : 0);
  add(&b, CMD_SETTINGS, 27, tr("Settings...", "Настройки..."), 0);
  add(&b, CMD_CONNECTION, 38, tr("Connecting...", "Подключение..."), 0);
  separator(&b);
  add(&b, CMD_WEBSITE, 33, tr("Zorvi website", "Сайт Zorvi"), 0);
  add(&b, CMD_HELP, 15, tr("Help", "Справка"), 0);
  add(&b, CMD_UPDATE, 11,
      f->update_available ? tr("Update Zorvi...", "Обновить Zorvi...") : tr("Check for updates", "Проверить обновления"), 0);
  add(&b, CMD_ABOUT, 17, tr("About", "О программе"), 0);
  separator(&b);
  add(&b, CMD_CHANGE_USER, 36, tr("Change user", "Сменить пользователя"), grey_if(!f->signed_in));
  add(&b, CMD_EXIT, 35, tr("Exit", "Выход"), 0);
}

// The first match wins: a tray menu can hold CMD_READ_ALL both at the top and under Services. Id 0
// would find a submenu header, as separators are skipped.
const MenuNode* find_menu_node(const MenuTree* tree, int id) {
  for (int i = 0; i < tree->count; i++)
    if (tree->nodes[i].id == id && !tree->nodes[i].separator) return &tree->nodes[i];
  return nullptr;
}
