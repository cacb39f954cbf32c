/*
 * Counts history refreshes and keeps only the latest call's arguments, without dereferencing the
 * view pointer.
 */
#include "chat/history_view_seam.h"
#include "doubles/messaging_seams_double.h"

HistoryViewDouble history_view_double;

void refresh_history_view(void* view, bool to_bottom) {
  history_view_double.refreshes++;
  history_view_double.last_view = view;
  history_view_double.last_to_bottom = to_bottom;
}
