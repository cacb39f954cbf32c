// The contact list view's arithmetic without a window: the scroll range,
// the wheel, keyboard moves over contact rows, the drag threshold and drop
// decision, the counts on a group header, and row marks (selection, hover,
// the pressed row, the drop target) remembered by what the row shows, so
// that a rebuild that reorders the rows keeps them on the same contact.
// Core code: no window headers.
#pragma once

#include <cstdint>

#include "contacts/roster.h"

const int ListWheelStep = 63;    // pixels per notch: three rows
const int ListDragDistance2 = 26;  // squared pixels before a press becomes a drag

struct ListScroll {
  int offset;  // clamped
  int max;     // scroll bar range 0..max
  int page;
};
ListScroll list_scroll_range(int row_count, int client_height, int offset);
// The offset after `delta` wheel units (120 a notch, positive away from the user), not yet clamped.
int list_wheel_offset(int offset, int delta);

// The next contact row above (direction -1) or below (+1) `from`, skipping
// headers; `from` itself when there is none. From no selection (-1), down
// picks the first contact row and up stays.
int list_step(const ListRow* rows, int count, int from, int direction);

// A row named by what it shows rather than by its place.
struct RowKey {
  int32_t kind;   // -1 none, else as ListRow
  int32_t value;
};
RowKey row_key(const ListRow* rows, int count, int index);
int find_row_key(const ListRow* rows, int count, RowKey key);  // -1 when gone

bool drag_threshold_reached(int press_x, int press_y, int x, int y);

// The group a contact dropped on `target` goes to; NoGroup for no move (a
// contact row whose contact is missing or not in the list, "Not in list",
// no row).
int32_t drop_group(RowKey target);

enum DropAction { DropNothing = 0, DropMove = 1, DropOffline = 2 };
// What a drop of `dragged` into `group` does: nothing for NoGroup, a missing
// or unlisted contact, or its own group; otherwise a move when online, or
// the notice that the network is needed.
DropAction drop_action(const Contact* dragged, int32_t group, bool online);

// Members of a group header as the row rebuild counts them: shown or
// hidden by HideOffline, ignored, ListHidden and Stale records left out.
void group_member_counts(int32_t group_id, int* online, int* total);

// The collapsed flag's key in config.ini, section "Groups".
void group_collapse_key(int32_t own_uin, int32_t group_id, char* dst, int size);

// ---- Group commands -----------------------------------------------------------------
// Each sends a tagged request; its OK reloads the roster (and so does an
// ERR to a move, so that a refused move shows the server's list again).
// Nothing changes locally except the moved contact, which goes to its new
// group at once. All return whether the line went out.
// The drop: a move of `uin` to `group` as drop_action decides; the notice
// "Connect to the network first." when offline.
DropAction drop_contact(int32_t uin, int32_t group);
bool rename_group(int32_t group_id, const char* name);  // local text; false for an empty name
bool delete_group(int32_t group_id);                    // group 0 cannot be deleted
// "Delete group \"%s\"? ..." for the group's name (display code page).
void delete_group_question(int32_t group_id, char* dst, int size);
// The header's text "%s  (%d/%d)" in the display code page.
void group_header_text(int32_t group_id, char* dst, int size);
// A click on a real group's header: flips `collapsed`, writes it to
// config.ini and rebuilds the rows. False for "Not in list" or no group.
bool toggle_group_collapsed(int32_t group_id);
