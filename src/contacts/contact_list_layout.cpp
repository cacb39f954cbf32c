/*
 * Turns list geometry and mouse or keyboard input into offsets, row indexes and drop decisions,
 * and sends the group requests that follow from them. A drop runs from a row key through
 * drop_group to a group id, then through drop_action to a verdict that drop_contact carries out.
 * The arithmetic works on its arguments alone, while the group functions read the shared roster
 * and session. Code that changes what the rows show updates the record first and calls
 * rebuild_rows afterwards.
 */
#include "contacts/contact_list_layout.h"

#include <cstdio>

#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "notify/toast_seam.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"

ListScroll list_scroll_range(int row_count, int client_height, int offset) {
  ListScroll s;
  int total = ListRowHeight * row_count;
  // The lower bound is applied second, so a list shorter than the view ends at 0 rather than at a
  // negative offset. With 210 pixels of rows in a view of 100, an offset of 150 becomes 110.
  if (total - client_height < offset) offset = total - client_height;
  if (offset < 0) offset = 0;
  s.offset = offset;
  s.max = total > 0 ? total - 1 : 0;
  s.page = client_height > 0 ? client_height : 0;
  return s;
}

// Integer division drops a partial notch: 120 gives -63, -240 gives +126 and 60 gives no movement.
int list_wheel_offset(int offset, int delta) { return offset + delta / -120 * ListWheelStep; }

int list_step(const ListRow* rows, int count, int from, int direction) {
  // An index left over from a longer list counts as no selection, so the result can be -1 rather
  // than the `from` passed in.
  if (from < -1 || from >= count) from = -1;
  if (from < 0 && direction < 0) return from;
  for (int i = from + direction; i >= 0 && i < count; i += direction)
    if (rows[i].kind == 1) return i;
  return from;
}

RowKey row_key(const ListRow* rows, int count, int index) {
  if (index < 0 || index >= count) return RowKey{-1, 0};
  return RowKey{rows[index].kind, rows[index].value};
}

int find_row_key(const ListRow* rows, int count, RowKey key) {
  if (key.kind < 0) return -1;
  // Kind and value must both match, since a group id and a uin may be the same number.
  for (int i = 0; i < count; i++)
    if (rows[i].kind == key.kind && rows[i].value == key.value) return i;
  return -1;
}

bool drag_threshold_reached(int press_x, int press_y, int x, int y) {
  long long dx = x - press_x, dy = y - press_y;
  // Squared distances avoid a root: a move of (5, 1) gives 26 and starts a drag, (4, 3) gives 25
  // and does not.
  return dx * dx + dy * dy >= ListDragDistance2;
}

int32_t drop_group(RowKey target) {
  if (target.kind == 0) return target.value;
  if (target.kind != 1) return NoGroup;
  const Contact* c = find_contact(target.value);
  return c && c->membership == InList ? c->group_id : NoGroup;
}

DropAction drop_action(const Contact* dragged, int32_t group, bool online) {
  // These tests come before the online check, so a pointless drop stays silent offline too.
  if (group == NoGroup || !dragged || dragged->membership != InList || dragged->group_id == group) return DropNothing;
  if (!find_group(group)) return DropNothing;
  return online ? DropMove : DropOffline;
}

void group_member_counts(int32_t group_id, int* online, int* total) {
  *online = 0;
  *total = 0;
  for (int i = 0; i < roster.contact_count; i++) {
    const Contact* c = roster.contacts[i];
    if (contact_is_ignored(c) || c->membership == ListHidden || c->membership == Stale) continue;
    // NoGroup selects by membership alone; a real group needs both InList and a matching id.
    bool member = group_id == NoGroup ? c->membership == NotInList
                                      : c->membership == InList && c->group_id == group_id;
    if (!member) continue;
    (*total)++;
    if (c->status != StatusOffline) (*online)++;
  }
}

void group_collapse_key(int32_t own_uin, int32_t group_id, char* dst, int size) {
  snprintf(dst, size, "g%d_%d", own_uin, group_id);
}

DropAction drop_contact(int32_t uin, int32_t group) {
  Contact* dragged = find_contact(uin);
  DropAction action = drop_action(dragged, group, is_online());
  if (action == DropOffline) {
    show_toast("Zorvi", tr("Connect to the network first.", "Сначала подключитесь к сети."), ToastIconInfo, ToastInfo, 0);
  } else if (action == DropMove) {
    OutgoingLine line;
    begin_line(&line, "CMOVE", true);
    add_number_field(&line, uin);
    add_number_field(&line, group);
    // The local move waits for a successful send, so a failed one leaves the contact in its old
    // group and reports DropNothing.
    if (!send_request(&line, KIND_CMOVE, uin, 0)) return DropNothing;
    dragged->group_id = group;
    rebuild_rows();
  }
  return action;
}

bool rename_group(int32_t group_id, const char* name) {
  if (!name || !name[0] || !find_group(group_id)) return false;
  OutgoingLine line;
  begin_line(&line, "GROUPREN", true);
  add_number_field(&line, group_id);
  add_field(&line, to_utf8(name));
  return send_request(&line, KIND_GROUPREN, 0, 0) != 0;
}

bool delete_group(int32_t group_id) {
  if (group_id == 0 || !find_group(group_id)) return false;
  OutgoingLine line;
  begin_line(&line, "GROUPDEL", true);
  add_number_field(&line, group_id);
  return send_request(&line, KIND_GROUPDEL, group_id, 0) != 0;
}

namespace {
const char* group_display_name(int32_t group_id) {
  // Tested before the lookup because NoGroup has no record and would otherwise show as "?".
  if (group_id == NoGroup) return tr("Not in list", "Не в списке");
  const ContactGroup* group = find_group(group_id);
  return group ? from_utf8(group->name) : "?";
}
}  // namespace

void delete_group_question(int32_t group_id, char* dst, int size) {
  snprintf(dst, size,
           tr("Delete group \"%s\"? Its contacts will move to \"General\".",
              "Удалить группу \"%s\"? Её контакты перейдут в группу \"Общие\"."),
           group_display_name(group_id));
}

void group_header_text(int32_t group_id, char* dst, int size) {
  int online = 0, total = 0;
  group_member_counts(group_id, &online, &total);
  snprintf(dst, size, "%s  (%d/%d)", group_display_name(group_id), online, total);
}

bool toggle_group_collapsed(int32_t group_id) {
  ContactGroup* group = group_id == NoGroup ? nullptr : find_group(group_id);
  if (!group) return false;
  group->collapsed = group->collapsed ? 0 : 1;
  char key[32];
  // The key holds the account's uin, so accounts sharing one config.ini keep separate flags: uin
  // 1001 and group 3 give "g1001_3".
  group_collapse_key(session.own_uin, group_id, key, sizeof key);
  ini_write_int("Groups", key, group->collapsed);
  rebuild_rows();
  return true;
}
