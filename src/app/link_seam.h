// The windows a program link opens, as the link actions ask for them: the
// add-contact dialog and a person's profile. The exe links the window code;
// native tests a recorder.
#pragma once

#include <cstdint>

void link_open_add_contact(int32_t uin);
void link_open_profile(int32_t uin);
