// zorvi-cli has no main window: the title refresh shows nothing. State
// changes are printed by the client's session observer instead.
#include "app/title_seam.h"

void update_title() {}
