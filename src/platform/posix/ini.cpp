// Posix INI files with the observable behaviour of the Windows profile API:
//   - a missing file or key gives the default (trailing spaces of the
//     default dropped, as Windows does);
//   - sections and keys match without regard to ASCII case; only the first
//     section of a repeated name is looked at;
//   - spaces around names (also inside the brackets) and values are
//     ignored; a value in a pair of matching quotes (" or ') is read
//     without them;
//   - a null value deletes the key; a new key goes to the end of its
//     section, a new section to the end of the file;
//   - bytes are not interpreted: Windows-1251 text goes in and out as is.
// The rest of the file (comments, blank lines, other sections, its line
// ends) is written back unchanged.
#include "platform/platform.h"
#include "platform/posix/ini_store.h"
#include "platform/posix/posix_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct IniState {
  std::mutex lock;  // the profile API is safe to call from any thread
};

IniState& ini_state() {
  static IniState state;
  return state;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1a;
}

struct Span {
  const char* begin;
  const char* end;
};

Span trim(const char* begin, const char* end) {
  while (begin < end && is_space(*begin)) begin++;
  while (end > begin && is_space(end[-1])) end--;
  return Span{begin, end};
}

bool same_nocase(Span a, const char* b, int b_length) {
  if (a.end - a.begin != b_length) return false;
  for (int i = 0; i < b_length; i++) {
    unsigned char x = (unsigned char)a.begin[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of the file as the profile functions see it.
struct IniLine {
  size_t start;        // offset of the line in the text
  size_t end;          // offset after the line's end (its LF or CR LF)
  bool section;        // "[name]"
  Span name;           // section name, or key
  bool has_value;      // the key line has "="
  Span value;          // trimmed value
};

std::vector<IniLine> split_lines(const std::string& text) {
  std::vector<IniLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t next = lf == std::string::npos ? text.size() : lf + 1;
    const char* begin = text.data() + at;
    const char* end = text.data() + (lf == std::string::npos ? text.size() : lf);
    Span line = trim(begin, end);
    IniLine entry = {at, next, false, {line.begin, line.begin}, false, {line.end, line.end}};
    if (line.begin < line.end && *line.begin == '[') {
      const char* close = nullptr;
      for (const char* p = line.end; p > line.begin; p--) {
        if (p[-1] == ']') {
          close = p - 1;
          break;
        }
      }
      if (close) {
        entry.section = true;
        entry.name = trim(line.begin + 1, close);
      }
    }
    if (!entry.section && line.begin < line.end) {
      const char* equals = (const char*)memchr(line.begin, '=', (size_t)(line.end - line.begin));
      if (equals) {
        entry.name = trim(line.begin, equals);
        entry.has_value = true;
        entry.value = trim(equals + 1, line.end);
      } else {
        entry.name = line;
      }
    }
    lines.push_back(entry);
    at = next;
  }
  return lines;
}

bool read_file(const char* path, std::string* text) {
  FILE* stream = fopen(path, "rbe");
  if (!stream) return false;
  char chunk[8192];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, stream)) > 0) text->append(chunk, n);
  fclose(stream);
  return true;
}

bool replace_file(const char* path, const std::string& text) {
  char temporary[POSIX_PATH_SIZE + 32];
  snprintf(temporary, sizeof temporary, "%s.%d.tmp", path, (int)getpid());
  // A settings file may hold protected secrets: a new one is the user's
  // alone; a replaced one keeps the permissions it had.
  struct stat info;
  mode_t mode = stat(path, &info) == 0 ? (info.st_mode & 07777) : 0600;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  FILE* stream = fdopen(fd, "wb");
  if (!stream) {
    close(fd);
    unlink(temporary);
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), stream) == text.size();
  ok = fflush(stream) == 0 && ok;
  ok = fsync(fileno(stream)) == 0 && ok;
  ok = fclose(stream) == 0 && ok;
  if (ok) {
    if (mode != 0600) chmod(temporary, mode);
    ok = rename(temporary, path) == 0;
  }
  if (!ok) unlink(temporary);
  return ok;
}

// Index of the first section line with that name, or -1.
int find_section(const std::vector<IniLine>& lines, Span wanted) {
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].section && same_nocase(lines[i].name, wanted.begin, (int)(wanted.end - wanted.begin)))
      return (int)i;
  return -1;
}

// Index after the last line of the section that starts at line index.
size_t section_end(const std::vector<IniLine>& lines, size_t first) {
  size_t i = first + 1;
  while (i < lines.size() && !lines[i].section) i++;
  return i;
}

int find_key(const std::vector<IniLine>& lines, int section, Span wanted) {
  if (section < 0) return -1;
  size_t end = section_end(lines, (size_t)section);
  for (size_t i = (size_t)section + 1; i < end; i++)
    if (!lines[i].section && lines[i].name.begin < lines[i].name.end &&
        same_nocase(lines[i].name, wanted.begin, (int)(wanted.end - wanted.begin)))
      return (int)i;
  return -1;
}

Span whole(const char* text) { return trim(text, text + strlen(text)); }

int copy_out(const char* begin, const char* end, char* out, int size) {
  int n = (int)(end - begin);
  if (n > size - 1) n = size - 1;
  memcpy(out, begin, (size_t)n);
  out[n] = 0;
  return n;
}

}  // namespace

int ini_store_read(const char* path, const char* section, const char* key, const char* fallback,
                   char* out, int size, bool* found) {
  *found = false;
  if (!out || size <= 0) return 0;
  std::string text;
  bool have_file;
  {
    std::lock_guard<std::mutex> guard(ini_state().lock);
    have_file = section && key && read_file(path, &text);
  }
  if (have_file) {
    std::vector<IniLine> lines = split_lines(text);
    int at = find_key(lines, find_section(lines, whole(section)), whole(key));
    if (at >= 0 && lines[(size_t)at].has_value) {
      Span value = lines[(size_t)at].value;
      if (value.end - value.begin >= 2 && (*value.begin == '"' || *value.begin == '\'') &&
          value.end[-1] == *value.begin) {
        value.begin++;
        value.end--;
      }
      *found = true;
      return copy_out(value.begin, value.end, out, size);
    }
  }
  if (!fallback) fallback = "";
  const char* end = fallback + strlen(fallback);
  while (end > fallback && end[-1] == ' ') end--;
  return copy_out(fallback, end, out, size);
}

bool ini_store_write(const char* path, const char* section, const char* key, const char* value) {
  if (!path || !section) return false;
  std::lock_guard<std::mutex> guard(ini_state().lock);
  std::string text;
  bool existed = read_file(path, &text);
  if (!existed && errno != ENOENT) return false;
  if (!existed && !value) return true;  // nothing to delete

  std::vector<IniLine> lines = split_lines(text);
  const char* newline = (text.empty() || text.find("\r\n") != std::string::npos ||
                         text.find('\n') == std::string::npos) ? "\r\n" : "\n";
  Span section_name = whole(section);
  int at_section = find_section(lines, section_name);
  std::string result;

  if (!key) {  // delete the section and its keys
    if (at_section < 0) return true;
    size_t from = lines[(size_t)at_section].start;
    size_t to = section_end(lines, (size_t)at_section) < lines.size()
                    ? lines[section_end(lines, (size_t)at_section)].start : text.size();
    result = text.substr(0, from) + text.substr(to);
    return replace_file(path, result);
  }

  Span key_name = whole(key);
  int at_key = find_key(lines, at_section, key_name);
  if (!value) {
    if (at_key < 0) return true;
    const IniLine& line = lines[(size_t)at_key];
    result = text.substr(0, line.start) + text.substr(line.end);
    return replace_file(path, result);
  }

  // Windows drops leading spaces of a written value; a line break inside
  // it would start a new key, so it becomes a space.
  while (*value && is_space(*value)) value++;
  std::string stored(value);
  for (char& c : stored)
    if (c == '\r' || c == '\n') c = ' ';

  if (at_key >= 0) {
    const IniLine& line = lines[(size_t)at_key];
    if (line.has_value && (size_t)(line.value.end - line.value.begin) == stored.size() &&
        memcmp(line.value.begin, stored.data(), stored.size()) == 0)
      return true;
    std::string key_text(line.name.begin, line.name.end);
    const char* line_end = text.data() + line.end;
    std::string ending;
    if (line.end > line.start && line_end[-1] == '\n')
      ending = (line.end - line.start >= 2 && line_end[-2] == '\r') ? "\r\n" : "\n";
    result = text.substr(0, line.start) + key_text + "=" + stored + ending + text.substr(line.end);
    return replace_file(path, result);
  }

  std::string entry = std::string(key_name.begin, key_name.end) + "=" + stored + newline;
  if (at_section >= 0) {
    // After the section's last non-blank line.
    size_t end = section_end(lines, (size_t)at_section);
    size_t last = (size_t)at_section;
    for (size_t i = (size_t)at_section + 1; i < end; i++)
      if (lines[i].name.begin < lines[i].name.end || lines[i].has_value) last = i;
    size_t insert_at = lines[last].end;
    std::string before = text.substr(0, insert_at);
    if (!before.empty() && before.back() != '\n') before += newline;
    result = before + entry + text.substr(insert_at);
  } else {
    result = text;
    if (!result.empty() && result.back() != '\n') result += newline;
    if (!result.empty()) result += newline;
    result += "[" + std::string(section_name.begin, section_name.end) + "]" + newline + entry;
  }
  return replace_file(path, result);
}

int platform_ini_read_int(const char* file, const char* section, const char* key, int fallback) {
  char path[POSIX_PATH_SIZE];
  char text[32];
  bool found;
  if (!posix_path(file, path)) return fallback;
  ini_store_read(path, section, key, "", text, sizeof text, &found);
  if (!text[0]) return fallback;
  // Decimal with an optional sign; reading stops at the first other byte.
  const char* p = text;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  unsigned int value = 0;
  for (; *p >= '0' && *p <= '9'; p++) value = value * 10u + (unsigned int)(*p - '0');
  return (int)(negative ? 0u - value : value);
}

int platform_ini_read_string(const char* file, const char* section, const char* key,
                             const char* fallback, char* out, int size) {
  char path[POSIX_PATH_SIZE];
  bool found;
  if (!posix_path(file, path)) {
    if (!out || size <= 0) return 0;
    path[0] = 0;  // no such file: the fallback
  }
  return ini_store_read(path, section, key, fallback, out, size, &found);
}

bool platform_ini_write_string(const char* file, const char* section, const char* key,
                               const char* value) {
  char path[POSIX_PATH_SIZE];
  return posix_path(file, path) && ini_store_write(path, section, key, value);
}
