// The short name of the Windows version that LOGIN carries ("WinXP",
// "Win10"...): a pure table over the numbers the version query reports, so
// that the names are tested without the system that has them.
#pragma once

const int SYSTEM_NAME_SIZE = 33;  // 32 bytes and the terminator

// nt_family: the NT platform (not Windows 9x). build: the build number (NT).
const char* system_name_for(bool nt_family, int major, int minor, int build);
