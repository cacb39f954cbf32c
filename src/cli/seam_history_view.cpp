// zorvi-cli has no history views; message events are printed by the
// client's conversation observer instead.
#include "chat/history_view_seam.h"

void refresh_history_view(void* view, bool to_bottom) {}
