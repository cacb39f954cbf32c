// The contact list view as the roster asks for it after the display rows
// were rebuilt: recompute the scroll range (clamping the roster's scroll
// offset) and repaint.
#pragma once

void update_list_scroll();
void repaint_list();
