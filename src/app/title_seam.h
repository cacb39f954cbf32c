// The main window's caption and icon as the core asks for them: refresh
// after the own nick, the own status or the connection state changed (the
// refresh updates the tray icon and tooltip too).
#pragma once

void update_title();
