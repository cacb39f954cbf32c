/*
 * Counts the contact list's scroll and repaint requests instead of drawing anything.
 */
#include "contacts/contact_list_seam.h"
#include "doubles/messaging_seams_double.h"

ContactListDouble contact_list_double;

void update_list_scroll() { contact_list_double.scroll_updates++; }
void repaint_list() { contact_list_double.repaints++; }
