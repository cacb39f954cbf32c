// zorvi-cli has no contact list view; roster loads are printed by the
// client's roster observer instead.
#include "contacts/contact_list_seam.h"

void update_list_scroll() {}
void repaint_list() {}
