// Stand-ins for the windows that arrive with their own issues: the
// add-contact dialog and the profile window. Each keeps zorvi.exe whole and
// quiet until then; delete a group when its real window lands (the linker
// names any group that was forgotten).
#include <windows.h>

#include "app/link_seam.h"

// ---- The add-contact dialog and the profile window.
void link_open_add_contact(int32_t uin) {}
void link_open_profile(int32_t uin) {}
