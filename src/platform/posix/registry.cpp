// The registry on posix: a real store in an INI-format file, one section
// per key ("HKEY_CURRENT_USER\Software\Zorvi"), one entry per value. The
// file is named by ZORVI_REGISTRY_FILE, else "$HOME/.zorvi/registry.ini".
// Values are written in quotes so that spaces and quotes inside survive
// the INI reader; "@" stands for the unnamed value.
#include "platform/platform.h"
#include "platform/posix/ini_store.h"
#include "platform/posix/posix_paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

bool registry_file(char* out, bool for_write) {
  const char* named = getenv("ZORVI_REGISTRY_FILE");
  if (named && *named) {
    if (strlen(named) >= (size_t)POSIX_PATH_SIZE) return false;
    strcpy(out, named);
    return true;
  }
  const char* home = getenv("HOME");
  if (!home || !*home) return false;
  char folder[POSIX_PATH_SIZE];
  if (snprintf(folder, sizeof folder, "%s/.zorvi", home) >= (int)sizeof folder) return false;
  if (for_write) mkdir(folder, 0700);
  return snprintf(out, POSIX_PATH_SIZE, "%s/registry.ini", folder) < POSIX_PATH_SIZE;
}

bool section_for(int root, const char* path, std::string* section) {
  if (!path) return false;
  if (root == 0) *section = "HKEY_CURRENT_USER";
  else if (root == 1) *section = "HKEY_CLASSES_ROOT";
  else return false;
  // The section name must stay on one line and inside its brackets.
  for (const char* p = path; *p; p++)
    if (*p == '\r' || *p == '\n' || *p == ']') return false;
  if (*path) *section += "\\" + std::string(path);
  return true;
}

bool value_name(const char* name, std::string* key) {
  if (!name || !*name) {
    *key = "@";
    return true;
  }
  for (const char* p = name; *p; p++)
    if (*p == '=' || *p == '\r' || *p == '\n' || *p == '[') return false;
  *key = name;
  return true;
}

}  // namespace

bool platform_registry_read(int root, const char* path, const char* name, char* out, int size) {
  char file[POSIX_PATH_SIZE];
  std::string section, key;
  if (!out || size <= 0) return false;
  out[0] = 0;
  if (!registry_file(file, false) || !section_for(root, path, &section) || !value_name(name, &key))
    return false;
  bool found = false;
  ini_store_read(file, section.c_str(), key.c_str(), "", out, size, &found);
  return found;
}

bool platform_registry_write(int root, const char* path, const char* name, const char* value) {
  char file[POSIX_PATH_SIZE];
  std::string section, key;
  if (!value || !registry_file(file, true) || !section_for(root, path, &section) || !value_name(name, &key))
    return false;
  for (const char* p = value; *p; p++)
    if (*p == '\r' || *p == '\n') return false;  // one value, one line
  std::string quoted = "\"" + std::string(value) + "\"";
  return ini_store_write(file, section.c_str(), key.c_str(), quoted.c_str());
}

// True when the value is gone afterwards, also when it was never there.
bool platform_registry_delete_value(int root, const char* path, const char* name) {
  char file[POSIX_PATH_SIZE];
  std::string section, key;
  if (!registry_file(file, false) || !section_for(root, path, &section) || !value_name(name, &key))
    return false;
  return ini_store_write(file, section.c_str(), key.c_str(), nullptr);
}
