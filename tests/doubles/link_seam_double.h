// Recording double of the windows a program link opens (app/link_seam.h).
#pragma once

#include <cstdint>

struct LinkWindowsDouble {
  int add_contact_opened;
  int32_t add_contact_uin;
  int profile_opened;
  int32_t profile_uin;
};
extern LinkWindowsDouble link_windows_double;
