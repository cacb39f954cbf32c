// The roster: one record per known person and one per contact group, the
// status tables, the lines the server sends about them (CONTACT, GROUP,
// STATUS, CONTACTDEL and the ROSTER answer), the reload after every change,
// the contact sort and the flat list of display rows that the contact list
// view paints. UI thread only; nothing here is persisted except the
// collapsed state of groups (config.ini, section "Groups").
#pragma once

#include <cstdint>

const int NoGroup = -100;          // group id of a contact no CONTACT line placed yet
const int ListRowHeight = 21;      // pixels per display row in the view
const int RosterFilterSize = 64;   // 63 bytes of filter text and the terminator
const uint32_t RosterQuietMs = 8000;  // no sounds or toasts this long after READY

enum Membership : int32_t {
  InList = 0,      // shown under its group
  NotInList = 1,   // known but not in the list; shown under "Not in list"
  ListHidden = 2,  // only in the visibility or ignore lists; never shown grouped
  Stale = 3,       // not confirmed by the roster answer now being read
};

enum StatusCode : int32_t {
  StatusOnline = 0, StatusFreeForChat = 1, StatusAway = 2, StatusNA = 3,
  StatusOccupied = 4, StatusDnd = 5, StatusInvisible = 6, StatusOffline = 7,
};

struct Contact {
  int32_t uin;
  int32_t group_id;        // NoGroup until placed; negative from the server = hidden entry
  char alias[100];         // UTF-8
  char nick[100];          // UTF-8
  int32_t status;          // StatusCode
  char status_text[400];   // UTF-8
  char avatar_hash[16];    // empty = no picture
  char auth[8];            // "ok", "wait", "no"
  char lists[8];           // v, i, g
  int32_t unread;
  uint32_t typing_until;   // tick; 0 = not typing
  uint32_t online_since;   // tick of the last offline -> online change; 0 = none
  void* avatar_image;      // decoded 64x64 picture (a platform handle), owned here
  char avatar_loaded[16];  // the hash avatar_image was made from
  bool avatar_requested;   // AVATAR already sent for the current hash
  int32_t membership;      // Membership
  bool reload_seen;        // named by the roster answer now being read
};

struct ContactGroup {
  int32_t id;              // 0 = the default group ("General")
  int32_t order;
  int32_t collapsed;       // 1 = members hidden under the header
  char name[100];          // UTF-8
};

struct ListRow {
  int32_t kind;   // 0 group header (value = group id, NoGroup = "Not in list"), 1 contact (value = UIN)
  int32_t value;
};

// Why a ROSTER request was sent: its request kind.
enum RosterReason : int32_t { RosterFirstLoad = 2, RosterReload = 1002 };

struct Roster {
  Contact** contacts; int contact_count; int contact_capacity;   // unordered
  ContactGroup** groups; int group_count; int group_capacity;   // sorted by order
  ListRow* rows; int row_count; int row_capacity;
  bool rows_stale;                 // a STATUS line changed the order; rebuilt on the next read
  char filter[RosterFilterSize];   // display code page
  int selected;                    // row index, -1 = none
  int hovered;                     // row index, -1 = none
  int scroll_offset;               // pixels; the list view clamps it
  // A reload keeps the current list until its OK: the groups it announces
  // wait here, and contacts it names are marked reload_seen.
  bool reloading;
  int32_t reload_reason;
  ContactGroup** incoming_groups; int incoming_count; int incoming_capacity;
};
extern Roster roster;

// ---- Records ----------------------------------------------------------------
Contact* find_contact(int32_t uin);
Contact* get_or_create_contact(int32_t uin);
void remove_contact(int32_t uin);
// Frees every contact and group and empties the rows' sources; the caller
// rebuilds the rows.
void clear_roster();
ContactGroup* find_group(int32_t id);
// alias, else nick, else the UIN in decimal (UTF-8; the decimal form lives
// in a small rotating buffer).
const char* display_name(const Contact* contact);
bool contact_is_ignored(const Contact* contact);

// ---- Status tables ------------------------------------------------------------
const char* status_word(int code);
int status_code(const char* word);
const char* status_display_name(int code);  // localised, display code page
int status_rank(int code);
int status_icon(const Contact* contact);

// ---- Server lines ---------------------------------------------------------------
// One CONTACT line: `fields` is the split line (fields[0] = "CONTACT") and
// `first` the index of the UIN field: 1 for the untagged event (which
// rebuilds the rows and refreshes an open conversation), 2 for a data line
// of the ROSTER answer (which only fills the model).
void apply_contact_line(char** fields, int count, int first);
// A tagged CONTACT data line: applied only when the request it answers is a
// ROSTER (kind 2 or 1002); a hidden entry (negative group) becomes ListHidden.
void apply_roster_contact_line(char** fields, int count, int32_t kind);
// Tagged GROUP data line: fields[2] id, fields[3] name (UTF-8), fields[4] order.
void apply_group_line(char** fields, int count);
// STATUS: ignored for UINs not in the roster; text may be null.
void apply_status_line(int32_t uin, const char* word, const char* text);
// CONTACTDEL.
void remove_contact_line(int32_t uin);
// The roster's share of a profile answer (INFO): key=value fields, UTF-8.
// A "nick" names a stranger (and a listed contact without one); a new
// "avatar" hash replaces the old one and the picture is loaded.
void apply_profile_info(int32_t uin, char** fields, int count);

// ---- Reload ------------------------------------------------------------------
// Sends a tagged ROSTER of the reason's kind and starts collecting the
// answer. The list stays as it is until finish_roster_reload.
void begin_roster_reload(int32_t reason);
// The answer's OK: the announced groups replace the old ones, contacts the
// answer did not name leave the list (kept as NotInList while a
// conversation with them exists), then the rows are rebuilt.
void finish_roster_reload();
// An ERR to the ROSTER request, or the connection dropped while it was
// outstanding: the list stays as it was.
void cancel_roster_reload();

// ---- Session events --------------------------------------------------------------
// Connection lost or signed out: every contact offline, rows rebuilt.
void roster_set_all_offline();

// ---- Avatars ---------------------------------------------------------------------
// Hashes the cache file name may carry: 1-15 of [0-9A-Za-z].
bool avatar_hash_cacheable(const char* hash);
// "avatars\<uin>_<hash>.img" in the data folder; false when the hash is not cacheable.
bool avatar_cache_path(int32_t uin, const char* hash, char* dst, int size);
void load_contact_avatar(Contact* contact);
// The AVATAR answer for `uin`: hash, content type, picture in Base64.
void on_avatar_reply(int32_t uin, const char* hash, const char* base64_picture);

// ---- Display rows ------------------------------------------------------------------
// Negative: a sorts first.
int compare_contacts(const Contact* a, const Contact* b);
void rebuild_rows();
// STATUS lines only mark the rows stale and repaint: the burst of them
// after sign-in then costs one rebuild instead of one per line. Whoever
// reads roster.rows (the list view before it paints or scrolls) calls this
// first; row_at and contact_row_count do.
void ensure_rows();
void set_filter(const char* text);
int row_at(int y);               // y in view coordinates; -1 when no row
int contact_row_count();

// ---- Observer (zorvi-cli, tests) ---------------------------------------------------
// Called after changes a command-line client reports; the windows use the
// contact list seam instead. Null members are skipped.
struct RosterObserver {
  void (*loaded)(int contacts, int groups);           // a roster answer completed
  void (*status_changed)(const Contact* contact);     // a STATUS line applied
};
void set_roster_observer(const RosterObserver* observer);  // null removes

// Back to a fresh process's roster (tests).
void reset_roster();
