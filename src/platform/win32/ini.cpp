// Win32 INI files: the profile functions themselves.
#include "platform/platform.h"

#include <windows.h>

#include <string.h>

#include <string>

int platform_ini_read_int(const char* file, const char* section, const char* key, int fallback) {
  if (!file || !section || !key) return fallback;
  return (int)GetPrivateProfileIntA(section, key, fallback, file);
}

int platform_ini_read_string(const char* file, const char* section, const char* key,
                             const char* fallback, char* out, int size) {
  if (!out || size <= 0) return 0;
  if (!fallback) fallback = "";
  // A null section or key would list names instead of reading a value.
  if (!file || !section || !key) {
    int n = (int)strlen(fallback);
    if (n > size - 1) n = size - 1;
    memcpy(out, fallback, (size_t)n);
    out[n] = 0;
    return n;
  }
  return (int)GetPrivateProfileStringA(section, key, fallback, out, (DWORD)size, file);
}

bool platform_ini_write_string(const char* file, const char* section, const char* key,
                               const char* value) {
  if (!file || !section) return false;
  if (!value) return WritePrivateProfileStringA(section, key, nullptr, file) != 0;
  // A line break inside a value would start a new key in the file.
  std::string stored(value);
  for (char& c : stored)
    if (c == '\r' || c == '\n') c = ' ';
  return WritePrivateProfileStringA(section, key, stored.c_str(), file) != 0;
}
