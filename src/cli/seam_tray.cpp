// zorvi-cli has no tray icon.
#include "app/tray_seam.h"

void tray_update() {}
