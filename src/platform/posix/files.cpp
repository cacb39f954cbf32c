// Posix files: the open modes of platform.h over stdio, with the core's
// "\" separators turned into "/".
#include "platform/platform.h"
#include "platform/posix/posix_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

struct PlatformFile {
  FILE* stream;
};

bool posix_path(const char* path, char* out) {
  if (!path) return false;
  int i = 0;
  for (; path[i]; i++) {
    if (i >= POSIX_PATH_SIZE - 1) return false;
    out[i] = path[i] == '\\' ? '/' : path[i];
  }
  out[i] = 0;
  return i > 0;
}

PlatformFile* platform_file_open(const char* path, const char* mode) {
  char real[POSIX_PATH_SIZE];
  if (!mode || !posix_path(path, real)) return nullptr;
  // New files are the user's alone, as files in a Windows profile are:
  // history and settings are nobody else's business.
  int flags;
  const char* how;
  if (mode[0] == 'r') flags = O_RDONLY, how = "rb";
  else if (mode[0] == 'w') flags = O_WRONLY | O_CREAT | O_TRUNC, how = "wb";
  else if (mode[0] == 'a') flags = O_WRONLY | O_CREAT | O_APPEND, how = "ab";
  else return nullptr;
  int fd = open(real, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {  // CreateFile will not open a folder either
    close(fd);
    return nullptr;
  }
  FILE* stream = fdopen(fd, how);
  if (!stream) {
    close(fd);
    return nullptr;
  }
  PlatformFile* file = new (std::nothrow) PlatformFile{stream};
  if (!file) fclose(stream);
  return file;
}

long long platform_file_size(PlatformFile* file) {
  if (!file) return -1;
  fflush(file->stream);
  struct stat info;
  if (fstat(fileno(file->stream), &info) != 0) return -1;
  return (long long)info.st_size;
}

bool platform_file_seek(PlatformFile* file, long long offset) {
  if (!file || offset < 0) return false;
  return fseeko(file->stream, (off_t)offset, SEEK_SET) == 0;
}

int platform_file_read(PlatformFile* file, void* buffer, int size) {
  if (!file || size < 0) return -1;
  size_t n = fread(buffer, 1, (size_t)size, file->stream);
  if (n == 0 && ferror(file->stream)) return -1;
  return (int)n;
}

int platform_file_write(PlatformFile* file, const void* data, int size) {
  if (!file || size < 0) return -1;
  if (size == 0) return 0;
  size_t n = fwrite(data, 1, (size_t)size, file->stream);
  // Push the bytes to the system now, as WriteFile would: another handle
  // (or a crash) must not miss what was reported as written.
  if (fflush(file->stream) != 0 && n == (size_t)size) return -1;
  return n == 0 ? -1 : (int)n;
}

void platform_file_close(PlatformFile* file) {
  if (!file) return;
  fclose(file->stream);
  delete file;
}

bool platform_file_exists(const char* path) {
  char real[POSIX_PATH_SIZE];
  struct stat info;
  return posix_path(path, real) && stat(real, &info) == 0;
}

// True when the folder exists afterwards, also when it was there already.
bool platform_make_dir(const char* path) {
  char real[POSIX_PATH_SIZE];
  if (!posix_path(path, real)) return false;
  if (mkdir(real, 0700) == 0) return true;
  struct stat info;
  return errno == EEXIST && stat(real, &info) == 0 && S_ISDIR(info.st_mode);
}

bool platform_delete_file(const char* path) {
  char real[POSIX_PATH_SIZE];
  return posix_path(path, real) && unlink(real) == 0;
}
