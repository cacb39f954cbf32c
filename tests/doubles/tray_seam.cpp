/*
 * Counts tray refresh requests without touching the real tray.
 */
#include "app/tray_seam.h"
#include "doubles/messaging_seams_double.h"

TrayDouble tray_double;

void tray_update() { tray_double.updates++; }
