// Win32 registry: string values under HKEY_CURRENT_USER (root 0) and
// HKEY_CLASSES_ROOT (root 1).
#include "platform/platform.h"

#include <windows.h>

#include <string.h>

#include <new>

namespace {

bool root_key(int root, HKEY* key) {
  if (root == 0) *key = HKEY_CURRENT_USER;
  else if (root == 1) *key = HKEY_CLASSES_ROOT;
  else return false;
  return true;
}

}  // namespace

bool platform_registry_read(int root, const char* path, const char* name, char* out, int size) {
  HKEY base, key;
  if (!out || size <= 0) return false;
  out[0] = 0;
  if (!path || !root_key(root, &base)) return false;
  if (RegOpenKeyExA(base, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, length = 0;
  bool ok = false;
  // Asked first for its size, so that a longer value is cut, not lost.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &length) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    char* data = new (std::nothrow) char[length + 1];
    if (data) {
      DWORD got = length;
      if (RegQueryValueExA(key, name, nullptr, &type, (BYTE*)data, &got) == ERROR_SUCCESS) {
        data[got < length ? got : length] = 0;  // the stored value need not end in a zero
        int n = (int)strlen(data);
        if (n > size - 1) n = size - 1;
        memcpy(out, data, (size_t)n);
        out[n] = 0;
        ok = true;
      }
      delete[] data;
    }
  }
  RegCloseKey(key);
  return ok;
}

bool platform_registry_write(int root, const char* path, const char* name, const char* value) {
  HKEY base, key;
  if (!path || !value || !root_key(root, &base)) return false;
  if (RegCreateKeyExA(base, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// True when the value is gone afterwards, also when it was never there.
bool platform_registry_delete_value(int root, const char* path, const char* name) {
  HKEY base, key;
  if (!path || !root_key(root, &base)) return false;
  LONG opened = RegOpenKeyExA(base, path, 0, KEY_SET_VALUE, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  LONG result = RegDeleteValueA(key, name);
  RegCloseKey(key);
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
