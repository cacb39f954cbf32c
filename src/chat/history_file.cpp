#include "chat/history_file.h"

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/platform.h"
#include "protocol/line.h"
#include "protocol/session.h"

namespace {

const int ListFirstCapacity = 64;
const int HistoryFields = 8;

// ---- Ids present in a list, while a file is parsed ---------------------------
// A file can hold 100 000 lines; a linear duplicate scan of up to 1500
// records per line would dominate the load. The index mirrors exactly the
// ids (> 0) the list holds, evictions included, so the result is the same.
struct IdIndex {
  int32_t* keys;  // 0 = empty slot
  int32_t* counts;
  int capacity;   // power of two
};

unsigned id_slot(int32_t id, int capacity) {
  return (static_cast<uint32_t>(id) * 2654435761u) & static_cast<unsigned>(capacity - 1);
}

void index_init(IdIndex* index, int records) {
  int capacity = 1024;
  while (capacity < records * 2 + 16) capacity *= 2;
  index->capacity = capacity;
  index->keys = static_cast<int32_t*>(mem_alloc(capacity * static_cast<int>(sizeof(int32_t))));
  index->counts = static_cast<int32_t*>(mem_alloc(capacity * static_cast<int>(sizeof(int32_t))));
}

void index_free(IdIndex* index) {
  mem_free(index->keys);
  mem_free(index->counts);
  index->keys = index->counts = nullptr;
}

int index_find(const IdIndex* index, int32_t id) {
  unsigned mask = static_cast<unsigned>(index->capacity - 1);
  for (unsigned at = id_slot(id, index->capacity);; at = (at + 1) & mask) {
    if (index->keys[at] == id) return static_cast<int>(at);
    if (index->keys[at] == 0) return -1;
  }
}

void index_add(IdIndex* index, int32_t id) {
  if (id <= 0) return;
  unsigned mask = static_cast<unsigned>(index->capacity - 1);
  unsigned at = id_slot(id, index->capacity);
  while (index->keys[at] != 0 && index->keys[at] != id) at = (at + 1) & mask;
  index->keys[at] = id;
  index->counts[at]++;
}

void index_remove(IdIndex* index, int32_t id) {
  if (id <= 0) return;
  int found = index_find(index, id);
  if (found < 0) return;
  if (--index->counts[found] > 0) return;
  // Backward-shift deletion keeps every probe chain unbroken.
  unsigned mask = static_cast<unsigned>(index->capacity - 1);
  unsigned hole = static_cast<unsigned>(found);
  index->keys[hole] = 0;
  index->counts[hole] = 0;
  for (unsigned at = (hole + 1) & mask; index->keys[at] != 0; at = (at + 1) & mask) {
    unsigned home = id_slot(index->keys[at], index->capacity);
    bool movable = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
    if (movable) {
      index->keys[hole] = index->keys[at];
      index->counts[hole] = index->counts[at];
      index->keys[at] = 0;
      index->counts[at] = 0;
      hole = at;
    }
  }
}

// Where ordered insertion puts a record: after the newest record that is
// older, or of the same time and not ordered after it by id.
int insert_position(const MessageList* list, const Message* message) {
  for (int i = list->count - 1; i >= 0; --i) {
    const Message* r = list->items[i];
    if (r->time < message->time) return i + 1;
    if (r->time == message->time && (r->id == 0 || r->id <= message->id || message->id == 0)) return i + 1;
  }
  return 0;
}

int insert_indexed(MessageList* list, Message* message, IdIndex* index) {
  if (list->count == list->capacity) {
    int capacity = list->capacity ? list->capacity * 2 : ListFirstCapacity;
    list->items = static_cast<Message**>(
        mem_realloc(list->items, capacity * static_cast<int>(sizeof(Message*))));
    list->capacity = capacity;
  }
  int at = insert_position(list, message);
  mem_move(list->items + at + 1, list->items + at,
           (list->count - at) * static_cast<int>(sizeof(Message*)));
  list->items[at] = message;
  list->count++;
  if (message->id > list->id_ceiling) list->id_ceiling = message->id;
  if (index) index_add(index, message->id);
  if (list->count <= MessageListLimit) return at;

  // Drop the 300 oldest, but never the record just inserted: a caller that
  // goes on to file it must not write a freed record.
  int dropped = 0;
  int keep = 0;
  for (int i = 0; i < list->count; ++i) {
    Message* r = list->items[i];
    if (dropped < MessageListDrop && r != message) {
      if (index) index_remove(index, r->id);
      free_message(r);
      dropped++;
    } else {
      if (r == message) at = keep;
      list->items[keep++] = r;
    }
  }
  list->count = keep;
  return at;
}

// Creates "history" and "history\<own>" and writes the file name into path.
bool prepare_path(int32_t contact_uin, char* path) {
  int32_t own = session.own_uin;
  if (own == 0 || contact_uin == 2) return false;
  char root[MAX_PATH_TEXT];
  if (!data_root(root)) return false;
  char dir[MAX_PATH_TEXT];
  char name[24];
  if (!path_join(dir, root, "history")) return false;
  make_dir(dir);
  std::snprintf(name, sizeof name, "%d", own);
  if (!path_join(dir, dir, name)) return false;
  make_dir(dir);
  std::snprintf(name, sizeof name, "%d.txt", contact_uin);
  return path_join(path, dir, name);
}

uint32_t parse_unsigned(const char* text) {
  uint32_t value = 0;
  while (*text == ' ') ++text;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
  return value;
}

// Splits one line (not terminated; [begin, end)) at tabs into at most 8
// fields, copying into scratch, and unescapes each. Returns the count.
int split_history_line(const char* begin, const char* end, char* scratch, char** fields) {
  int count = 0;
  char* out = scratch;
  fields[count++] = out;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\t') {
      *out++ = 0;
      if (count == HistoryFields) break;  // the last field ends at the next tab
      fields[count++] = out;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
  for (int i = 0; i < count; ++i) unescape_in_place(fields[i]);
  return count;
}

void apply_line(const char* begin, const char* end, MessageList* list, IdIndex* index, ByteBuffer* scratch) {
  if (begin == end || (*begin != 'M' && *begin != 'S')) return;
  int length = static_cast<int>(end - begin);
  if (scratch->capacity < length + 1) {
    // Grows the storage; the line may end at the very end of the file.
    buffer_clear(scratch);
    buffer_append(scratch, begin, length);
    buffer_append(scratch, "", 1);
  }
  char* fields[HistoryFields];
  int count = split_history_line(begin, end, scratch->data, fields);
  if (*begin == 'M' && count >= 7) {
    int32_t id = field_number(fields[1]);
    if (id > 0 && index_find(index, id) >= 0) return;
    char direction = fields[2][0];
    int32_t state = field_number(fields[5]);
    if (direction == 'o' && state == StatePending) state = StateUnconfirmed;
    uint32_t time = parse_unsigned(fields[3]);
    Message* m = make_message(direction, id, time, fields[4], fields[6], state);
    m->time = time;  // a stored 0 stays 0: the file's value, not now
    insert_indexed(list, m, index);
  } else if (*begin == 'S' && count >= 3) {
    int32_t id = field_number(fields[1]);
    int32_t state = field_number(fields[2]);
    // Only real ids and real states: a damaged line cannot make up a mark.
    if (id <= 0 || state > StateRead || index_find(index, id) < 0) return;
    for (int i = list->count - 1; i >= 0; --i) {
      Message* r = list->items[i];
      if (r->id == id) {
        if (r->state < state) r->state = state;
        return;
      }
    }
  }
}

}  // namespace

// ---- Records -------------------------------------------------------------------

void clean_flags(char* dst, const char* flags) {
  int n = 0;
  for (const char* p = flags; p && *p && n < HistoryFlagsSize - 1; ++p)
    if (*p >= 'a' && *p <= 'z') dst[n++] = *p;
  dst[n] = 0;
}

Message* make_message(char direction, int32_t id, uint32_t time, const char* flags,
                      const char* text, int32_t state) {
  Message* m = static_cast<Message*>(mem_alloc(sizeof(Message)));
  m->direction = direction;
  m->id = id;
  m->time = time ? time : now_server();
  clean_flags(m->flags, flags);
  m->state = state;
  m->text = text_dup(text);
  return m;
}

void free_message(Message* message) {
  if (!message) return;
  mem_free(message->text);
  mem_free(message);
}

bool flags_have(const Message* message, char letter) {
  return message && text_find_byte(message->flags, letter) != nullptr;
}

int message_list_insert(MessageList* list, Message* message) {
  return insert_indexed(list, message, nullptr);
}

bool message_list_contains(const MessageList* list, int32_t id) {
  if (id <= 0 || id > list->id_ceiling) return false;
  for (int i = list->count - 1; i >= 0; --i)
    if (list->items[i]->id == id) return true;
  return false;
}

void message_list_set_id(MessageList* list, Message* message, int32_t id) {
  message->id = id;
  if (id > list->id_ceiling) list->id_ceiling = id;
}

void message_list_clear(MessageList* list) {
  for (int i = 0; i < list->count; ++i) free_message(list->items[i]);
  list->count = 0;
  list->id_ceiling = 0;
}

void message_list_free(MessageList* list) {
  message_list_clear(list);
  mem_free(list->items);
  list->items = nullptr;
  list->capacity = 0;
}

// ---- Lines -----------------------------------------------------------------------

int format_message_line(const Message* message, char* dst, int size) {
  char flags[HistoryFlagsSize];
  clean_flags(flags, message->flags);
  char direction = message->direction;
  if (direction == '\t' || direction == '\n' || direction == '\r' || direction == 0) direction = '?';
  int head = std::snprintf(dst, static_cast<size_t>(size), "M\t%d\t%c\t%lu\t%s\t%d\t", message->id, direction,
                           static_cast<unsigned long>(message->time), flags, message->state);
  if (head < 0 || head >= size) return -1;
  int text_bytes = text_length(message->text);
  // Every byte of the text may double; the escape never cuts it.
  if (head + text_bytes * 2 + 2 > size) return -1;
  int escaped = escape_text(message->text ? message->text : "", dst + head, size - head);
  int at = head + escaped;
  dst[at++] = '\n';
  dst[at] = 0;
  return at;
}

// ---- Files ---------------------------------------------------------------------------

void history_path(int32_t own_uin, int32_t contact_uin, char* dst) {
  char root[MAX_PATH_TEXT];
  char name[48];
  dst[0] = 0;
  if (!data_root(root)) return;
  std::snprintf(name, sizeof name, "history\\%d\\%d.txt", own_uin, contact_uin);
  path_join(dst, root, name);
}

void history_append_message(int32_t contact_uin, const Message* message) {
  if (!message || !message->text || !message->text[0]) return;
  char path[MAX_PATH_TEXT];
  if (!prepare_path(contact_uin, path)) return;
  int size = 64 + text_length(message->text) * 2 + 2;
  char* line = static_cast<char*>(mem_alloc(size));
  int length = format_message_line(message, line, size);
  // One write per line: a reader never sees half of it from this process.
  if (length > 0) write_file(path, line, length, true);
  mem_free(line);
}

void history_append_state(int32_t contact_uin, int32_t id, int32_t state) {
  if (id <= 0) return;
  char path[MAX_PATH_TEXT];
  if (!prepare_path(contact_uin, path)) return;
  char line[48];
  int length = std::snprintf(line, sizeof line, "S\t%d\t%d\n", id, state);
  write_file(path, line, length, true);
}

namespace {

// Walks back over the lines of [bytes, bytes + length), counting those that
// begin with "M", and finds where loading starts. When the buffer is only
// the end of the file its first line may be cut (first_complete false) and
// is not counted. Returns whether `count` message lines were found.
bool find_start(const char* bytes, int length, int count, bool first_complete, const char** start, int* counted) {
  *counted = 0;
  *start = bytes;
  const char* line_end = bytes + length;
  if (line_end > bytes && line_end[-1] == '\n') --line_end;  // no empty line after the last "\n"
  for (;;) {
    const char* line_begin = line_end;
    while (line_begin > bytes && line_begin[-1] != '\n') --line_begin;
    bool whole = line_begin > bytes || first_complete;
    if (whole && line_begin < line_end && *line_begin == 'M' && ++*counted == count) {
      *start = line_begin;
      return true;
    }
    if (line_begin == bytes) return false;
    line_end = line_begin - 1;
  }
}

void apply_lines(const char* start, const char* end, MessageList* list) {
  IdIndex index;
  index_init(&index, list->count + MessageListLimit);
  for (int i = 0; i < list->count; ++i) index_add(&index, list->items[i]->id);
  ByteBuffer scratch;
  buffer_append(&scratch, "", 1);
  for (const char* p = start; p < end;) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!nl) nl = end;
    apply_line(p, nl, list, &index, &scratch);
    p = nl < end ? nl + 1 : end;
  }
  buffer_free(&scratch);
  index_free(&index);
}

const int TailBytes = 1 << 20;  // a conversation's newest 40 lines fit many times over
const int TailLoadMax = 1000;   // larger loads (the history dialog) want most of the file anyway

bool read_exactly(PlatformFile* file, char* dst, int n) {
  int got = 0;
  while (got < n) {
    int r = platform_file_read(file, dst + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// Opening a conversation wants its newest lines only: a large file is read
// through to its last megabyte without keeping what comes before (the
// platform offers no seek), and parsed from there. -1 when the tail does
// not hold `count` message lines and the whole file must be read.
int load_from_tail(const char* path, MessageList* list, int count, bool* too_large) {
  *too_large = false;
  PlatformFile* file = platform_file_open(path, "rb");
  if (!file) return 0;
  long long size = platform_file_size(file);
  if (size > READ_FILE_LIMIT) *too_large = true;
  if (size <= TailBytes || size > READ_FILE_LIMIT) {
    platform_file_close(file);
    return -1;
  }
  // One byte before the tail tells whether its first line is whole.
  char* tail = static_cast<char*>(mem_alloc(TailBytes + 1));
  bool ok = platform_file_seek(file, size - TailBytes - 1) && read_exactly(file, tail, TailBytes + 1);
  platform_file_close(file);
  int result = -1;
  const char* start = nullptr;
  int counted = 0;
  if (ok && find_start(tail + 1, TailBytes, count, tail[0] == '\n', &start, &counted)) {
    apply_lines(start, tail + 1 + TailBytes, list);
    result = counted;
  }
  mem_free(tail);
  return result;
}

}  // namespace

int history_parse(const char* bytes, int length, MessageList* list, int count) {
  if (!bytes || length <= 0 || count <= 0) return 0;
  const char* start = bytes;
  int counted = 0;
  find_start(bytes, length, count, true, &start, &counted);
  apply_lines(start, bytes + length, list);
  return counted;
}

int history_load(int32_t contact_uin, MessageList* list, int count) {
  if (contact_uin == 2 || count <= 0) return 0;
  char path[MAX_PATH_TEXT];
  if (!prepare_path(contact_uin, path)) return 0;
  bool too_large = false;
  int from_tail = count <= TailLoadMax ? load_from_tail(path, list, count, &too_large) : -1;
  if (from_tail >= 0) return from_tail;
  if (too_large) return 0;
  int length = 0;
  char* bytes = read_whole_file(path, &length);
  if (!bytes) return 0;
  int counted = history_parse(bytes, length, list, count);
  mem_free(bytes);
  return counted;
}

void history_delete(int32_t contact_uin) {
  char path[MAX_PATH_TEXT];
  if (!prepare_path(contact_uin, path)) return;
  delete_file(path);
}
