// Paths, whole-file reading and writing, and INI access against the
// configuration file chosen at start-up.
#pragma once

#include "foundation/text.h"

const int MAX_PATH_TEXT = 260;
const long long READ_FILE_LIMIT = 64LL * 1024 * 1024;  // 64 MiB; one byte more is refused

// dir + "\" + name into dst (MAX_PATH_TEXT bytes); "\" only when dir is not
// empty and does not end in one. A result longer than 259 bytes leaves dst
// empty and returns false, so that no other file is touched by mistake.
bool path_join(char* dst, const char* dir, const char* name);
bool make_dir(const char* path);
bool file_exists(const char* path);
bool delete_file(const char* path);
// The whole file with a zero after it (mem_free), or null when it cannot be
// opened or is larger than READ_FILE_LIMIT.
char* read_whole_file(const char* path, int* length);
bool write_file(const char* path, const void* bytes, int n, bool append);

void ini_set_file(const char* path);
const char* ini_file();
int ini_read_int(const char* section, const char* key, int fallback);
void ini_read_string(const char* section, const char* key, const char* fallback, char* out, int size);
void ini_write_string(const char* section, const char* key, const char* value);  // null deletes
void ini_write_int(const char* section, const char* key, int value);
