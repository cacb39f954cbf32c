// The contact list view (class ZrvList, a child of the main window): paints
// the roster's display rows, keeps the selection, hover, pressed row and
// drop target on the contacts they were on across rebuilds, and handles
// keys, the wheel, collapsing groups, dragging a contact to another group,
// and the group menu. The roster calls it through contacts/contact_list_seam.h.
// UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// What other windows provide to this one; a null member leaves its action out.
struct ContactListActions {
  // The contact menu at a screen point.
  void (*contact_menu)(int32_t uin, int x, int y);
};
extern ContactListActions contact_list_actions;

bool register_list_class(HINSTANCE instance);
