// Win32 files. Reading shares the file for reading and writing (a history
// file can be read while it is appended to); writing shares it for reading.
#include "platform/platform.h"

#include <windows.h>

#include <new>

// Wraps a Win32 file handle in a heap record that open hands out and close must take back, since
// it both closes the handle and frees the record. Reads, writes and seeks share the handle's one
// file position, so each transfer starts where the last one ended. Failures come back as null,
// false or -1.
struct PlatformFile {
  HANDLE handle;
};

// Only the first letter of mode counts, so "rb" opens like "r"; 'w' empties an existing file, 'a'
// keeps it and creates a missing one.
PlatformFile* platform_file_open(const char* path, const char* mode) {
  if (!path || !*path || !mode) return nullptr;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (mode[0] == 'r') {
    handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  } else if (mode[0] == 'w') {
    handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  } else if (mode[0] == 'a') {
    handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    // The move to the end happens once, here; a later seek moves where appended data lands.
    if (handle != INVALID_HANDLE_VALUE && SetFilePointer(handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
      CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  PlatformFile* file = new (std::nothrow) PlatformFile{handle};
  if (!file) CloseHandle(handle);
  return file;
}

long long platform_file_size(PlatformFile* file) {
  if (!file) return -1;
  DWORD high = 0;
  DWORD low = GetFileSize(file->handle, &high);
  // 0xFFFFFFFF is also a valid low half, for a file of 4294967295 bytes, so only the last error
  // tells failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return ((long long)high << 32) | low;
}

bool platform_file_seek(PlatformFile* file, long long offset) {
  if (!file || offset < 0) return false;
  // SetFilePointer with a high part, as older systems have no SetFilePointerEx.
  LONG high = (LONG)(offset >> 32);
  // Offset 5000000000 splits into high 1 and low 705032704.
  DWORD low = SetFilePointer(file->handle, (LONG)(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

int platform_file_read(PlatformFile* file, void* buffer, int size) {
  if (!file || size < 0) return -1;
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with got 0, so 0 means end and -1 an error.
  if (!ReadFile(file->handle, buffer, (DWORD)size, &got, nullptr)) return -1;
  return (int)got;
}

int platform_file_write(PlatformFile* file, const void* data, int size) {
  if (!file || size < 0) return -1;
  if (size == 0) return 0;
  DWORD put = 0;
  // May return less than size.
  if (!WriteFile(file->handle, data, (DWORD)size, &put, nullptr) || put == 0) return -1;
  return (int)put;
}

void platform_file_close(PlatformFile* file) {
  if (!file) return;
  CloseHandle(file->handle);
  delete file;
}

// Folders count as existing too.
bool platform_file_exists(const char* path) {
  return path && *path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// True when the folder exists afterwards, also when it was there already.
bool platform_make_dir(const char* path) {
  if (!path || !*path) return false;
  if (CreateDirectoryA(path, nullptr)) return true;
  // Creation also fails when the name is taken; a plain file there still gives false.
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool platform_delete_file(const char* path) { return path && *path && DeleteFileA(path) != 0; }
