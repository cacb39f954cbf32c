/*
 * Keeps the contact and group records, applies the server's lines to them, caches avatar files and
 * turns the records into the flat rows that the list view shows. A reload gathers groups in a
 * separate array and flags the contacts it mentions; finish_roster_reload then swaps the groups in
 * and drops contacts that were not mentioned, while cancel_roster_reload throws the gathered part
 * away. Changes reach the screen through rebuild_rows, at once or later through rows_stale and
 * ensure_rows. Code that holds a Contact pointer must not keep it across calls that can remove
 * contacts.
 */
#include "contacts/roster.h"

#include <algorithm>
#include <cstdio>

#include "app/settings.h"
#include "app/sound_seam.h"
#include "chat/conversation.h"
#include "contacts/contact_list_seam.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "notify/toast_seam.h"
#include "protocol/commands.h"
#include "protocol/line.h"
#include "protocol/pending.h"
#include "protocol/session.h"

Roster roster = {nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, false, "", -1, -1, 0, false, 0, nullptr, 0, 0};

namespace {

// Borrowed, not owned: the object must stay valid until it is replaced or reset_roster clears the
// pointer. Either callback in it may be null.
const RosterObserver* observer = nullptr;
const int NameKeySize = 100;  // a display name cut to 99 bytes for sorting

const char* const status_words[8] = {"online", "ffc", "away", "na", "occupied", "dnd", "invisible", "offline"};
// Indexed by the same status code as status_words; a lower rank is listed first. Code 1 (ffc)
// leads with 0, while codes 4 and 5 share rank 2 and are then ordered by name.
const int status_ranks[8] = {1, 0, 3, 4, 2, 2, 1, 9};

// Makes room for one more pointer, doubling the array when it is full: with first = 32 the
// capacity goes 32, 64, 128. The array may move, but the records it points to do not.
template <typename T>
void grow(T*** items, int count, int* capacity, int first) {
  if (count < *capacity) return;
  int next = *capacity ? *capacity * 2 : first;
  *items = static_cast<T**>(mem_realloc(*items, next * static_cast<int>(sizeof(T*))));
  *capacity = next;
}

void free_contact(Contact* contact) {
  // The decoded picture belongs to the pictures service, which releases it
  // through the handle; the core holds no picture of its own yet.
  mem_free(contact);
}

// Frees the records and keeps the array itself, with its capacity, for the next load.
void free_groups(ContactGroup** groups, int* count) {
  for (int i = 0; i < *count; ++i) mem_free(groups[i]);
  *count = 0;
}

void mark_tick(uint32_t* field) {
  uint32_t now = tick_now();
  *field = now ? now : 1;  // 0 means "none"
}

// True while not online and for the first RosterQuietMs after sign-in, so the statuses that pour
// in at the start cause no sounds or toasts.
bool quiet_after_ready() {
  return session.state != Online || tick_now() - session.signed_in_at <= RosterQuietMs;
}

const char* field_at(char** fields, int count, int index) {
  return index < count && fields[index] ? fields[index] : "";
}

// ---- Sort keys ---------------------------------------------------------------

struct SortKey {
  const Contact* contact;
  int bucket;  // position of its group in the emitted order
  unsigned char name[NameKeySize];
};

// Converts and folds the name once per contact, so that sorting many contacts compares plain bytes
// and does not repeat the conversion in each comparison.
void make_name_key(const Contact* contact, unsigned char* key) {
  char local[NameKeySize];
  utf8_to_local(local, NameKeySize, display_name(contact));
  int i = 0;
  for (; local[i]; ++i) key[i] = fold_case(static_cast<unsigned char>(local[i]));
  key[i] = 0;
}

int compare_names(const unsigned char* a, const unsigned char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;  // a shorter prefix ends in 0 and goes first
    if (!*a) return 0;
  }
}

// Decides what comes ahead of the name: uin 2 first, then uin 1, then status. Without
// sort_by_status the only split is offline against the rest. Zero means the names decide.
int compare_before_names(const Contact* a, const Contact* b) {
  if (a->uin == 2) return b->uin == 2 ? 0 : -1;
  if (b->uin == 2) return 1;
  if (a->uin == 1) return b->uin == 1 ? 0 : -1;
  if (b->uin == 1) return 1;
  if (settings.sort_by_status) {
    int ra = status_rank(a->status), rb = status_rank(b->status);
    if (ra != rb) return ra < rb ? -1 : 1;  // rank 9 (offline) is the largest
  } else {
    bool oa = a->status == StatusOffline, ob = b->status == StatusOffline;
    if (oa != ob) return oa ? 1 : -1;
  }
  return 0;
}

bool key_less(const SortKey* a, const SortKey* b) {
  // The bucket is compared first so that contacts of one group end up side by side; the walk over
  // groups in rebuild_rows depends on it.
  if (a->bucket != b->bucket) return a->bucket < b->bucket;
  int c = compare_before_names(a->contact, b->contact);
  if (c) return c < 0;
  return compare_names(a->name, b->name) < 0;
}

// Kind 0 is a header holding a group id, kind 1 a contact holding its uin. The array is reused
// between rebuilds and may move when it grows, so no pointer to a row should be kept across this
// call.
void push_row(int kind, int32_t value) {
  if (roster.row_count == roster.row_capacity) {
    int next = roster.row_capacity ? roster.row_capacity * 2 : 64;
    roster.rows = static_cast<ListRow*>(mem_realloc(roster.rows, next * static_cast<int>(sizeof(ListRow))));
    roster.row_capacity = next;
  }
  roster.rows[roster.row_count].kind = kind;
  roster.rows[roster.row_count].value = value;
  roster.row_count++;
}

bool hidden_in_list(const Contact* c) {
  return contact_is_ignored(c) || c->membership == ListHidden || c->membership == Stale;
}

// Looks in the shown name, then in the nick, which an alias would otherwise hide, and last in the
// number: the filter 123 finds uin 51234. Names are compared only in their first 99 bytes.
bool matches_filter(const Contact* c, const unsigned char* folded_filter) {
  char local[NameKeySize];
  utf8_to_local(local, NameKeySize, display_name(c));
  if (text_find_nocase(local, reinterpret_cast<const char*>(folded_filter))) return true;
  utf8_to_local(local, NameKeySize, c->nick);
  if (text_find_nocase(local, reinterpret_cast<const char*>(folded_filter))) return true;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", c->uin);
  return text_find_nocase(digits, reinterpret_cast<const char*>(folded_filter)) != nullptr;
}

void sort_keys(SortKey** order, int n) {
  std::stable_sort(order, order + n, [](const SortKey* a, const SortKey* b) { return key_less(a, b); });
}

// The array must already have room for count + 1 entries. Inserting order 2 into 1, 2, 3 moves
// only the 3 and gives 1, 2, 2, 3 with the new group as the second 2.
void insert_group_sorted(ContactGroup** groups, int count, ContactGroup* group) {
  // Stable: a group goes after every group of the same order.
  int at = count;
  while (at > 0 && groups[at - 1]->order > group->order) {
    groups[at] = groups[at - 1];
    --at;
  }
  groups[at] = group;
}

// Repeated calls during one reload do nothing, so each incoming line may call it and only the
// first clears the leftovers and the flags.
void begin_collecting(int32_t reason) {
  if (roster.reloading) return;
  roster.reloading = true;
  roster.reload_reason = reason;
  free_groups(roster.incoming_groups, &roster.incoming_count);
  for (int i = 0; i < roster.contact_count; ++i) roster.contacts[i]->reload_seen = false;
}

void end_collecting() {
  roster.reloading = false;
  free_groups(roster.incoming_groups, &roster.incoming_count);
  for (int i = 0; i < roster.contact_count; ++i) roster.contacts[i]->reload_seen = false;
}

// Checks only the leading signature and a minimum length for it, so a cut or damaged picture can
// still pass. An n of zero or less fails each test.
bool picture_bytes_look_valid(const unsigned char* bytes, int n) {
  // What the pictures service decodes: GIF, JPEG, BMP (and PNG, which
  // the system decoder also reads).
  if (n >= 6 && bytes[0] == 'G' && bytes[1] == 'I' && bytes[2] == 'F' && bytes[3] == '8') return true;
  if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return true;
  if (n >= 14 && bytes[0] == 'B' && bytes[1] == 'M') return true;
  if (n >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') return true;
  return false;
}

}  // namespace

// ---- Records ---------------------------------------------------------------------

Contact* find_contact(int32_t uin) {
  for (int i = 0; i < roster.contact_count; ++i)
    if (roster.contacts[i]->uin == uin) return roster.contacts[i];
  return nullptr;
}

// A new record starts offline, outside the list and without a group, so the caller has to set its
// membership. Fields not set here rely on mem_alloc returning zeroed memory.
Contact* get_or_create_contact(int32_t uin) {
  Contact* c = find_contact(uin);
  if (c) return c;
  c = static_cast<Contact*>(mem_alloc(sizeof(Contact)));
  c->uin = uin;
  c->group_id = NoGroup;
  c->status = StatusOffline;
  c->membership = NotInList;
  text_copy(c->auth, "ok", sizeof c->auth);
  grow(&roster.contacts, roster.contact_count, &roster.contact_capacity, 32);
  roster.contacts[roster.contact_count++] = c;
  return c;
}

void remove_contact(int32_t uin) {
  for (int i = 0; i < roster.contact_count; ++i) {
    if (roster.contacts[i]->uin != uin) continue;
    free_contact(roster.contacts[i]);
    // The last contact fills the gap, which changes the order of the array. A loop that removes
    // contacts must therefore run from the end, as in finish_roster_reload.
    roster.contacts[i] = roster.contacts[--roster.contact_count];
    return;
  }
}

// Empties contacts, groups and rows but keeps the arrays, the filter and the scroll offset. Rows
// are not rebuilt and the view is not told, so the caller has to see to the repaint.
void clear_roster() {
  for (int i = 0; i < roster.contact_count; ++i) free_contact(roster.contacts[i]);
  roster.contact_count = 0;
  free_groups(roster.groups, &roster.group_count);
  free_groups(roster.incoming_groups, &roster.incoming_count);
  roster.reloading = false;
  roster.row_count = 0;
  roster.rows_stale = false;
  roster.selected = roster.hovered = -1;
}

ContactGroup* find_group(int32_t id) {
  for (int i = 0; i < roster.group_count; ++i)
    if (roster.groups[i]->id == id) return roster.groups[i];
  return nullptr;
}

// A contact without alias and nick is shown by its number, written into one of four static buffers
// used in turn. Such a result stays valid for three more nameless calls and is overwritten by the
// fourth. An alias or nick points into the record and is gone when the record is freed.
const char* display_name(const Contact* contact) {
  static char numbers[4][16];
  static int next = 0;
  if (!contact) return "";
  if (contact->alias[0]) return contact->alias;
  if (contact->nick[0]) return contact->nick;
  char* out = numbers[next];
  next = (next + 1) % 4;
  std::snprintf(out, 16, "%d", contact->uin);
  return out;
}

bool contact_is_ignored(const Contact* contact) {
  return contact && text_find_byte(contact->lists, 'g') != nullptr;
}

// ---- Status tables -------------------------------------------------------------------

const char* status_word(int code) { return code >= 0 && code < 8 ? status_words[code] : "offline"; }

// A null or unknown word gives StatusOnline, whereas status_word turns an unknown code into
// "offline"; the two are inverse only for codes 0 to 7.
int status_code(const char* word) {
  for (int i = 0; i < 8; ++i)
    if (text_equal(word ? word : "", status_words[i])) return i;
  return StatusOnline;
}

const char* status_display_name(int code) {
  switch (code) {
    case 0: return tr("Online", "В сети");
    case 1: return tr("Free for chat", "Готов поболтать");
    case 2: return tr("Away", "Отошёл");
    case 3: return tr("N/A", "Недоступен");
    case 4: return tr("Occupied", "Занят");
    case 5: return tr("Do not disturb", "Не беспокоить");
    case 6: return tr("Invisible", "Невидимый");
    default: return tr("Offline", "Не в сети");
  }
}

int status_rank(int code) { return code >= 0 && code < 8 ? status_ranks[code] : 9; }

// For ordinary contacts the status code is itself the icon index. Uins 1 and 2 have fixed icons
// whatever their status.
int status_icon(const Contact* contact) {
  if (!contact) return StatusOffline;
  if (contact->uin == 1) return 11;
  if (contact->uin == 2) return 15;
  return contact->status >= 0 && contact->status < 8 ? contact->status : StatusOffline;
}

// ---- Server lines -------------------------------------------------------------------

void apply_contact_line(char** fields, int count, int first) {
  // The uin stands at index first, followed by group, alias, nick, status and status text; hash,
  // auth and lists are optional. With first = 2 at least 8 fields are needed, and the optional
  // ones are at 8, 9 and 10.
  if (!fields || count < first + 6) return;
  int32_t uin = field_number(field_at(fields, count, first));
  if (uin <= 0) return;
  Contact* c = get_or_create_contact(uin);
  int old_status = c->status;
  c->membership = InList;
  c->group_id = field_number(field_at(fields, count, first + 1));
  text_copy(c->alias, field_at(fields, count, first + 2), sizeof c->alias);
  text_copy(c->nick, field_at(fields, count, first + 3), sizeof c->nick);
  c->status = status_code(field_at(fields, count, first + 4));
  text_copy(c->status_text, field_at(fields, count, first + 5), sizeof c->status_text);
  if (count > first + 6) {
    const char* hash = fields[first + 6];
    if (!text_equal(hash, c->avatar_hash)) {
      text_copy(c->avatar_hash, hash, sizeof c->avatar_hash);
      // A new hash means a new picture, so one more request is allowed.
      c->avatar_requested = false;
    }
  }
  const char* auth = count > first + 7 ? fields[first + 7] : "";
  text_copy(c->auth, *auth ? auth : "ok", sizeof c->auth);
  text_copy(c->lists, count > first + 8 ? fields[first + 8] : "", sizeof c->lists);
  // A negative group id marks a contact that belongs to the account but is not shown; this
  // overrides the InList set above.
  if (c->group_id < 0) c->membership = ListHidden;
  // A record created just now counts as previously offline, so a contact first seen in another
  // status is highlighted too.
  if (old_status == StatusOffline && c->status != StatusOffline) mark_tick(&c->online_since);
  // Lines of a roster answer only set the flag that saves the contact from removal. Rebuilding for
  // each of them would sort the whole list once per contact.
  if (first >= 2) {
    c->reload_seen = true;  // the answer's OK rebuilds
    return;
  }
  rebuild_rows();
  if (find_conversation(uin)) load_contact_avatar(c);
  refresh_contact_windows(uin);
}

void apply_roster_contact_line(char** fields, int count, int32_t kind) {
  // A CONTACT data line belongs to a ROSTER answer or to nothing.
  if (kind != RosterFirstLoad && kind != RosterReload) return;
  conversations_begin_account(session.own_uin);
  // Must come before the line is applied: when it starts a new collection it clears reload_seen,
  // which would otherwise wipe the flag this contact is about to get.
  begin_collecting(kind);
  apply_contact_line(fields, count, 2);
}

void apply_group_line(char** fields, int count) {
  if (!fields || count < 5) return;
  conversations_begin_account(session.own_uin);
  // A group line does not say which request it answers, so the last known reason is used, or
  // RosterReload if there was none.
  begin_collecting(roster.reload_reason ? roster.reload_reason : RosterReload);
  int32_t id = field_number(fields[2]);
  ContactGroup* g = nullptr;
  int at = -1;
  // A group sent twice in one answer updates the record already gathered, so it appears once.
  for (int i = 0; i < roster.incoming_count; ++i)
    if (roster.incoming_groups[i]->id == id) {
      g = roster.incoming_groups[i];
      at = i;
    }
  if (!g) {
    g = static_cast<ContactGroup*>(mem_alloc(sizeof(ContactGroup)));
    g->id = id;
    char key[32];
    // The collapsed state is stored per account and group: own uin 100 and group 5 give the key
    // g100_5.
    std::snprintf(key, sizeof key, "g%d_%d", session.own_uin, id);
    g->collapsed = ini_read_int("Groups", key, 0);
    grow(&roster.incoming_groups, roster.incoming_count, &roster.incoming_capacity, 8);
    at = roster.incoming_count++;
    roster.incoming_groups[at] = g;
  }
  text_copy(g->name, fields[3], sizeof g->name);
  g->order = field_number(fields[4]);
  // Take it out and put it back in its place by order.
  for (int i = at; i + 1 < roster.incoming_count; ++i) roster.incoming_groups[i] = roster.incoming_groups[i + 1];
  // Closing the gap left one entry fewer, hence the count minus one; the insertion brings it back
  // to the full count. New and repeated groups take the same path, since a new one was first put
  // at the end.
  insert_group_sorted(roster.incoming_groups, roster.incoming_count - 1, g);
}

// Status changes for unknown contacts are ignored and create no record. The green highlight is set
// even in the quiet period; sound and toast also need InList membership.
void apply_status_line(int32_t uin, const char* word, const char* text) {
  if (uin <= 0) return;
  Contact* c = find_contact(uin);
  if (!c) return;
  int old_status = c->status;
  c->status = status_code(word);
  text_copy(c->status_text, text ? text : "", sizeof c->status_text);
  bool announce = !quiet_after_ready() && c->membership == InList;
  if (old_status == StatusOffline && c->status != StatusOffline) {
    mark_tick(&c->online_since);
    if (announce) {
      play_sound(SoundOnline);
      if (settings.popup_online) {
        char title[160];
        char name[NameKeySize];
        utf8_to_local(name, sizeof name, display_name(c));
        std::snprintf(title, sizeof title, tr("%s is online", "%s в сети"), name);
        show_toast(title, status_display_name(c->status), status_icon(c), ToastContact, uin);
      }
    }
  } else if (old_status != StatusOffline && c->status == StatusOffline) {
    if (announce) play_sound(SoundOffline);
  }
  // Only marks the rows as out of date. The next paint rebuilds them, so a burst of status lines
  // costs one sort.
  roster.rows_stale = true;
  repaint_list();
  refresh_contact_windows(uin);
  if (observer && observer->status_changed) observer->status_changed(c);
}

void remove_contact_line(int32_t uin) {
  if (uin <= 0) return;
  Contact* c = find_contact(uin);
  if (!c) return;
  // An open conversation still needs the record, so the contact is moved out of the list and not
  // freed.
  if (find_conversation(uin))
    c->membership = NotInList;
  else
    remove_contact(uin);
  rebuild_rows();
}

void apply_profile_info(int32_t uin, char** fields, int count) {
  Contact* c = uin > 0 ? find_contact(uin) : nullptr;
  if (!c || !fields) return;
  for (int i = 0; i < count; ++i) {
    const char* f = fields[i];
    if (!f) continue;
    if (text_compare_n(f, "nick=", 5) == 0 && f[5]) {
      // For a contact in the list, a nick from the roster is kept; the profile only fills an empty
      // one.
      if (c->membership != InList || !c->nick[0]) text_copy(c->nick, f + 5, sizeof c->nick);
    } else if (text_compare_n(f, "avatar=", 7) == 0 && f[7] && !text_equal(f + 7, c->avatar_hash)) {
      text_copy(c->avatar_hash, f + 7, sizeof c->avatar_hash);
      c->avatar_requested = false;
    }
  }
  load_contact_avatar(c);
  rebuild_rows();
  refresh_contact_windows(uin);
}

// ---- Reload ----------------------------------------------------------------------------

void begin_roster_reload(int32_t reason) {
  conversations_begin_account(session.own_uin);
  // The first load of a session starts afresh: an answer cut off with the
  // previous connection will never finish.
  if (reason == RosterFirstLoad) end_collecting();
  // Collecting starts before the request is sent, so the answer finds the flags already cleared.
  begin_collecting(reason);
  if (!send_roster(reason)) end_collecting();  // no transport: nothing will answer
}

void finish_roster_reload() {
  conversations_begin_account(session.own_uin);
  free_groups(roster.groups, &roster.group_count);
  ContactGroup** old = roster.groups;
  int old_capacity = roster.group_capacity;
  // The gathered array becomes the current one, and the old array, emptied above, is kept for the
  // next reload. Each capacity has to travel with its own array.
  roster.groups = roster.incoming_groups;
  roster.group_count = roster.incoming_count;
  roster.group_capacity = roster.incoming_capacity;
  roster.incoming_groups = old;
  roster.incoming_count = 0;
  roster.incoming_capacity = old_capacity;
  // Runs backwards because remove_contact moves the last entry into the gap: removing B from A, B,
  // C puts C at index 1, and C has already been checked.
  for (int i = roster.contact_count - 1; i >= 0; --i) {
    Contact* c = roster.contacts[i];
    // Contacts with NotInList membership were not expected in the answer, so their absence does
    // not remove them.
    bool listed = c->membership == InList || c->membership == ListHidden || c->membership == Stale;
    if (listed && !c->reload_seen) {
      if (find_conversation(c->uin))
        c->membership = NotInList;
      else
        remove_contact(c->uin);
    }
  }
  // Comes after the loop because it clears the reload_seen flags the loop reads.
  end_collecting();
  rebuild_rows();
  if (observer && observer->loaded) {
    int listed = 0;
    for (int i = 0; i < roster.contact_count; ++i)
      if (roster.contacts[i]->membership == InList) listed++;
    observer->loaded(listed, roster.group_count);
  }
}

void cancel_roster_reload() { end_collecting(); }

// Drops a reload in progress and sets statuses directly, so no sounds are played and the observer
// is not called.
void roster_set_all_offline() {
  cancel_roster_reload();
  for (int i = 0; i < roster.contact_count; ++i) roster.contacts[i]->status = StatusOffline;
  rebuild_rows();
}

// ---- Avatars --------------------------------------------------------------------------

bool avatar_hash_cacheable(const char* hash) {
  int n = 0;
  for (const char* p = hash; p && *p; ++p, ++n) {
    char ch = *p;
    bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if (!ok) return false;
  }
  // Accepts 1 to 15 ASCII letters and digits, which keeps dots and path separators out of the file
  // name; a null hash counts as length 0 and is refused.
  return n >= 1 && n <= 15;
}

// dst is emptied first, so after a failure it holds an empty string and not a partial path.
bool avatar_cache_path(int32_t uin, const char* hash, char* dst, int size) {
  if (size > 0) dst[0] = 0;
  // The hash comes from the server: only a plain word may name a file.
  if (!avatar_hash_cacheable(hash)) return false;
  char root[MAX_PATH_TEXT];
  if (!data_root(root)) return false;
  // The longest name takes 8 + 11 + 1 + 15 + 4 = 39 characters, so it fits together with its
  // terminator.
  char name[48];
  std::snprintf(name, sizeof name, "avatars\\%d_%s.img", uin, hash);
  char path[MAX_PATH_TEXT];
  if (!path_join(path, root, name)) return false;
  text_copy(dst, path, size);
  return true;
}

// Does nothing if the wanted hash is already loaded, otherwise tries the cache file and then asks
// the server. The bytes read here are only checked and freed; success is recorded by copying the
// hash to avatar_loaded.
void load_contact_avatar(Contact* contact) {
  if (!contact || !contact->avatar_hash[0] || text_equal(contact->avatar_hash, contact->avatar_loaded)) return;
  char path[MAX_PATH_TEXT];
  if (avatar_cache_path(contact->uin, contact->avatar_hash, path, sizeof path)) {
    int n = 0;
    char* bytes = read_whole_file(path, &n);
    bool usable = bytes && picture_bytes_look_valid(reinterpret_cast<unsigned char*>(bytes), n);
    mem_free(bytes);
    if (usable) {
      // The pictures service turns the cached bytes into avatar_image.
      text_copy(contact->avatar_loaded, contact->avatar_hash, sizeof contact->avatar_loaded);
      return;
    }
  }
  // One request per hash, until a new hash clears the flag. While offline the flag stays unset, so
  // a later call can still ask.
  if (!contact->avatar_requested && is_online()) {
    contact->avatar_requested = true;
    send_uin_command("AVATAR", KIND_AVATAR, contact->uin, nullptr);
  }
}

void on_avatar_reply(int32_t uin, const char* hash, const char* base64_picture) {
  if (!hash || !*hash || !base64_picture || !*base64_picture) return;
  // Four base64 characters give three bytes, and the spare 4 covers what the division drops: 100
  // characters reserve 79 bytes for 75, and 7 characters reserve 7 for 5.
  int room = text_length(base64_picture) / 4 * 3 + 4;
  unsigned char* bytes = static_cast<unsigned char*>(mem_alloc(room));
  int n = base64_decode(base64_picture, bytes, room);
  if (!picture_bytes_look_valid(bytes, n)) {
    mem_free(bytes);
    return;
  }
  char path[MAX_PATH_TEXT];
  if (avatar_cache_path(uin, hash, path, sizeof path)) {
    char root[MAX_PATH_TEXT];
    char dir[MAX_PATH_TEXT];
    if (data_root(root) && path_join(dir, root, "avatars")) make_dir(dir);
    write_file(path, bytes, n, false);
  }
  mem_free(bytes);
  // The own picture is cached like the others, but no contact record is updated for it.
  Contact* c = uin != session.own_uin ? find_contact(uin) : nullptr;
  if (c) text_copy(c->avatar_loaded, hash, sizeof c->avatar_loaded);
  refresh_contact_windows(uin);
}

// ---- Display rows ------------------------------------------------------------------------

int compare_contacts(const Contact* a, const Contact* b) {
  // Gives the order used inside one group, without the bucket. The name keys are built on each
  // call, and only when the earlier rules tie, so rebuild_rows sorts with prepared keys instead.
  int c = compare_before_names(a, b);
  if (c) return c;
  unsigned char ka[NameKeySize], kb[NameKeySize];
  make_name_key(a, ka);
  make_name_key(b, kb);
  return compare_names(ka, kb);
}

void ensure_rows() {
  if (roster.rows_stale) rebuild_rows();
}

void rebuild_rows() {
  // Cleared first because update_list_scroll below comes back through ensure_rows, which would
  // start another rebuild while the flag was still set.
  roster.rows_stale = false;
  roster.row_count = 0;
  int n = roster.contact_count;
  // The extra element keeps the size above zero when there are no contacts.
  SortKey* keys = static_cast<SortKey*>(mem_alloc((n + 1) * static_cast<int>(sizeof(SortKey))));
  SortKey** order = static_cast<SortKey**>(mem_alloc((n + 1) * static_cast<int>(sizeof(SortKey*))));
  int picked = 0;

  // A filter gives one flat list without headers. It also finds contacts with ListHidden
  // membership, offline ones and those in collapsed groups; only ignored and stale ones stay out.
  if (roster.filter[0]) {
    for (int i = 0; i < n; ++i) {
      const Contact* c = roster.contacts[i];
      if (contact_is_ignored(c) || c->membership == Stale) continue;
      if (!matches_filter(c, reinterpret_cast<const unsigned char*>(roster.filter))) continue;
      SortKey* k = &keys[picked];
      k->contact = c;
      k->bucket = 0;
      make_name_key(c, k->name);
      order[picked++] = k;
    }
    sort_keys(order, picked);
    for (int i = 0; i < picked; ++i) push_row(1, order[i]->contact->uin);
  } else {
    int group_count = roster.group_count;
    // Per group: members counted (shown or not) and whether the header is out.
    int* members = static_cast<int*>(mem_alloc((group_count + 1) * static_cast<int>(sizeof(int))));
    for (int i = 0; i < n; ++i) {
      const Contact* c = roster.contacts[i];
      if (hidden_in_list(c)) continue;
      int bucket = group_count;  // "Not in list"
      if (c->membership == InList) {
        bucket = -1;
        for (int g = 0; g < group_count; ++g)
          if (roster.groups[g]->id == c->group_id) {
            bucket = g;
            break;
          }
        if (bucket < 0) continue;  // placed in a group the list does not have
      }
      // Counted before the offline check, so a group whose members are all hidden as offline still
      // shows its header. The counters are not set beforehand and rely on zeroed memory.
      members[bucket]++;
      // Unread messages keep an offline contact visible, as does uin 1, even when offline contacts
      // are hidden.
      bool shown = !(settings.hide_offline && c->status == StatusOffline) || c->unread > 0 || c->uin == 1;
      if (!shown) continue;
      SortKey* k = &keys[picked];
      k->contact = c;
      k->bucket = bucket;
      make_name_key(c, k->name);
      order[picked++] = k;
    }
    sort_keys(order, picked);
    int next = 0;
    // One step more than there are groups: the last bucket holds contacts outside the list and
    // gets a header only when it has members.
    for (int g = 0; g <= group_count; ++g) {
      bool pseudo = g == group_count;
      const ContactGroup* group = pseudo ? nullptr : roster.groups[g];
      bool header = members[g] > 0 || (!pseudo && (settings.show_empty_groups || group->id == 0));
      // The group's contacts are passed over before either continue below; otherwise a collapsed
      // group would leave next behind and the following groups would come out empty.
      int first = next;
      while (next < picked && order[next]->bucket == g) ++next;
      if (!header) continue;
      push_row(0, pseudo ? NoGroup : group->id);
      if (!pseudo && group->collapsed) continue;
      for (int i = first; i < next; ++i) push_row(1, order[i]->contact->uin);
    }
    mem_free(members);
  }
  mem_free(order);
  mem_free(keys);
  // Only keeps the indexes within range. If the view exists, the call below finds the marks again
  // by key, since the same index may now be another contact.
  if (roster.selected >= roster.row_count) roster.selected = -1;
  if (roster.hovered >= roster.row_count) roster.hovered = -1;
  update_list_scroll();
  repaint_list();
}

void set_filter(const char* text) {
  text_copy(roster.filter, text ? text : "", RosterFilterSize);
  // Back to the top, because the old offset means nothing in the filtered list. A null text
  // removes the filter.
  roster.scroll_offset = 0;
  rebuild_rows();
}

int row_at(int y) {
  ensure_rows();
  if (y < 0) return -1;
  // Headers and contacts are equally high, so a division finds the row: with offset 30, y = 10 is
  // content position 40. The check for negative y comes first, as a scrolled list would otherwise
  // report a row above the window.
  int index = (y + roster.scroll_offset) / ListRowHeight;
  return index < roster.row_count ? index : -1;
}

// Counts contact rows as displayed, so contacts in collapsed groups or hidden as offline are left
// out.
int contact_row_count() {
  ensure_rows();
  int n = 0;
  for (int i = 0; i < roster.row_count; ++i)
    if (roster.rows[i].kind == 1) n++;
  return n;
}

void set_roster_observer(const RosterObserver* o) { observer = o; }

// Goes further than clear_roster: filter, scroll offset, reload reason and observer return to
// their starting values too.
void reset_roster() {
  clear_roster();
  roster.filter[0] = 0;
  roster.scroll_offset = 0;
  roster.reload_reason = 0;
  observer = nullptr;
}
