// Path translation of the posix backend: the core separates folders with
// "\" as on Windows; every file function here turns those into "/".
#pragma once

const int POSIX_PATH_SIZE = 1024;

// False when the path does not fit.
bool posix_path(const char* path, char* out);
