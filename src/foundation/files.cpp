/*
 * Puts guards and loops around the platform layer's file and INI calls. Null or empty paths are
 * answered here with false or null and do not reach the platform. Whole-file reads and writes
 * repeat partial transfers until done or stopped, and close the handle on every way out after a
 * successful open. The INI functions share one stored path, so ini_set_file has to run before they
 * touch a file.
 */
#include "foundation/files.h"

#include "platform/platform.h"

namespace {

struct FilesState {
  char ini_path[MAX_PATH_TEXT] = "";
};
FilesState files_state;

}  // namespace

// A null dir or name counts as empty. "C:\a" and "b.txt" give 4 + 1 + 5 = 10, so the zero lands at
// dst[10].
bool path_join(char* dst, const char* dir, const char* name) {
  if (!dst) return false;
  int dir_length = text_length(dir);
  int name_length = text_length(name);
  bool separator = dir_length > 0 && dir[dir_length - 1] != '\\';
  int total = dir_length + (separator ? 1 : 0) + name_length;
  if (total > MAX_PATH_TEXT - 1) {
    // A cut path names some other file; an empty one names none.
    dst[0] = 0;
    return false;
  }
  mem_copy(dst, dir, dir_length);
  int at = dir_length;
  if (separator) dst[at++] = '\\';
  mem_copy(dst + at, name, name_length);
  dst[total] = 0;
  return true;
}

bool make_dir(const char* path) { return path && *path && platform_make_dir(path); }

bool file_exists(const char* path) { return path && *path && platform_file_exists(path); }

bool delete_file(const char* path) { return path && *path && platform_delete_file(path); }

char* read_whole_file(const char* path, int* length) {
  if (length) *length = 0;
  if (!path || !*path) return nullptr;
  PlatformFile* file = platform_file_open(path, "rb");
  if (!file) return nullptr;
  long long size = platform_file_size(file);
  if (size < 0 || size > READ_FILE_LIMIT) {
    platform_file_close(file);
    return nullptr;
  }
  // The limit check above keeps the size far below INT_MAX, so neither the cast nor the + 1 can
  // overflow. An empty file gives a one-byte block holding just the zero, not null.
  int expected = static_cast<int>(size);
  char* data = static_cast<char*>(mem_alloc(expected + 1));
  if (!data) {
    platform_file_close(file);
    return nullptr;
  }
  // A file that shrinks while it is read gives what was there; one that
  // grows gives the size it had when it was opened.
  int got = 0;
  while (got < expected) {
    int n = platform_file_read(file, data + got, expected - got);
    if (n <= 0) break;
    got += n;
  }
  platform_file_close(file);
  data[got] = 0;
  if (length) *length = got;
  return data;
}

bool write_file(const char* path, const void* bytes, int n, bool append) {
  // Zero bytes may come with a null pointer: the file is then opened and closed without a write.
  if (!path || !*path || n < 0 || (n > 0 && !bytes)) return false;
  PlatformFile* file = platform_file_open(path, append ? "ab" : "wb");
  if (!file) return false;
  const char* p = static_cast<const char*>(bytes);
  int done = 0;
  while (done < n) {
    int w = platform_file_write(file, p + done, n - done);
    if (w <= 0) break;
    done += w;
  }
  platform_file_close(file);
  // A write that stops early gives false, but the bytes already written stay in the file.
  return done == n;
}

// ---- INI ---------------------------------------------------------------------
// Until start-up chooses the configuration file, reads give their defaults
// and writes go nowhere (never into some system-wide profile).

void ini_set_file(const char* path) { text_copy(files_state.ini_path, path, MAX_PATH_TEXT); }

const char* ini_file() { return files_state.ini_path; }

int ini_read_int(const char* section, const char* key, int fallback) {
  if (!files_state.ini_path[0]) return fallback;
  return platform_ini_read_int(files_state.ini_path, section, key, fallback);
}

void ini_read_string(const char* section, const char* key, const char* fallback, char* out, int size) {
  if (!out || size <= 0) return;
  if (!files_state.ini_path[0]) {
    text_copy(out, fallback, size);
    return;
  }
  // A null fallback reads as "" here, just as text_copy treats it above.
  platform_ini_read_string(files_state.ini_path, section, key, fallback ? fallback : "", out, size);
}

void ini_write_string(const char* section, const char* key, const char* value) {
  if (!files_state.ini_path[0]) return;
  platform_ini_write_string(files_state.ini_path, section, key, value);
}

void ini_write_int(const char* section, const char* key, int value) {
  // The longest value, "-2147483648", takes 11 characters and a zero.
  char text[16];
  int_to_text(value, text, sizeof text);
  ini_write_string(section, key, text);
}
