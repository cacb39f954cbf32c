// The INI reader/writer of the posix backend, behaving as the Windows
// profile functions do where a program can tell: used by the profile
// functions of platform.h and by the file that stands in for the registry.
// Paths here are already posix paths.
#pragma once

// Copies the value (or the fallback) into out, truncated to size - 1, and
// returns its length; *found tells whether the key had a value.
int ini_store_read(const char* path, const char* section, const char* key, const char* fallback,
                   char* out, int size, bool* found);
// A null value deletes the key, a null key the whole section. The file is
// replaced through a temporary file so that a failed write loses nothing.
bool ini_store_write(const char* path, const char* section, const char* key, const char* value);
