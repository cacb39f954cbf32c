/*
 * Records which window a program link asked for, with a call count and the latest number for each
 * kind.
 */
#include "doubles/link_seam_double.h"

#include "app/link_seam.h"

LinkWindowsDouble link_windows_double;

void link_open_add_contact(int32_t uin) {
  link_windows_double.add_contact_opened++;
  link_windows_double.add_contact_uin = uin;
}

void link_open_profile(int32_t uin) {
  link_windows_double.profile_opened++;
  link_windows_double.profile_uin = uin;
}
