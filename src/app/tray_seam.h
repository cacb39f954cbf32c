// The tray icon as the core asks for it: redraw the icon and tooltip after
// the unread count, the own status or the connection state changed.
#pragma once

void tray_update();
