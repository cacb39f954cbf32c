// The main window's two menus as data: the status menu and the main menu
// (with its three tray items on top), built from a snapshot of the state
// they depend on. The window turns a tree into an owner-drawn popup menu
// and runs the chosen command with the same snapshot, so a command does
// what its item said when the menu opened, whatever changed meanwhile.
#pragma once

#include <cstdint>

enum MainCommand {
  CMD_STATUS_MESSAGE = 999,
  CMD_STATUS_FIRST = 1000,  // 1000 + status code, 0-7
  CMD_ADD_CONTACT = 2000,
  CMD_FIND_PEOPLE = 2001,
  CMD_RANDOM_PARTNER = 2002,
  CMD_CREATE_GROUP = 2003,
  CMD_MY_PROFILE = 2004,
  CMD_CHANGE_AVATAR = 2005,
  CMD_SETTINGS = 2006,
  CMD_IGNORED = 2007,
  CMD_CONNECTION = 2008,
  CMD_WEBSITE = 2009,
  CMD_ABOUT = 2011,
  CMD_UPDATE = 2012,
  CMD_CHANGE_USER = 2013,
  CMD_EXIT = 2014,
  CMD_HIDE_OFFLINE = 2015,
  CMD_OPEN_HIDE = 2016,
  CMD_SIDE_PANEL = 2018,
  CMD_HISTORY = 2019,
  CMD_STATUS_MESSAGE_MAIN = 2020,
  CMD_SOUNDS = 2021,
  CMD_HELP = 2022,
  CMD_AUTH_REQUESTS = 2023,
  CMD_READ_ALL = 2024,
  CMD_NOTIFY_SETTINGS = 2025,
  CMD_SERVICE_FIRST = 2100,  // 2100 + service tab, 0-4
};

const int SERVICE_COUNT = 5;

// What the menus show, taken when one opens.
struct MenuFacts {
  bool online;      // signed in and the connection ready
  bool signed_in;   // a UIN is known
  int own_status;   // 0-6 while online
  bool from_tray;
  bool main_visible;  // the main window is visible and not minimised
  bool side_panel_shown;
  bool hide_offline;
  bool sounds_on;
  bool update_available;
  int auth_requests;  // waiting authorization requests
  int service_unread[SERVICE_COUNT];
  const char* service_titles[SERVICE_COUNT];  // null: the built-in names
  // Whether a command has something to run in this build; null: all have.
  // An item without one is greyed, never wired to nothing.
  bool (*wired)(int command);
};

const int MENU_NODE_LIMIT = 64;
const int MENU_NODE_TEXT_SIZE = 119;
enum MenuNodeFlags { NODE_GRAYED = 1, NODE_CHECKED = 2, NODE_DEFAULT = 4 };

struct MenuNode {
  int id;      // 0 for a separator or a submenu
  int icon;    // a menu icon number (100 + s for statuses), -1 none
  char text[MENU_NODE_TEXT_SIZE];
  unsigned flags;
  int depth;   // 0 top level, 1 inside the submenu above it
  bool separator;
  bool submenu;  // its items follow at depth + 1
};

struct MenuTree {
  MenuNode nodes[MENU_NODE_LIMIT];
  int count;
  MenuFacts facts;  // the snapshot the tree was built from
};

void build_status_menu(const MenuFacts* facts, MenuTree* tree);
void build_main_menu(const MenuFacts* facts, MenuTree* tree);
// The node with this command id, or null.
const MenuNode* find_menu_node(const MenuTree* tree, int id);
// The built-in title of a service tab (mail, Plumora, Corvela, blog, forums).
const char* service_title(int tab);
