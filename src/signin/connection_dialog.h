// The connection settings dialog (templates 301 / 1301): server, transport
// mode, gateway and proxy. It edits a copy of the connection settings and
// writes them only on a valid OK. UI thread only.
#pragma once

#include <windows.h>

// Runs the dialog modally; true when it ended with OK and the settings were
// saved. The running session is left alone.
bool run_connection_dialog(HWND owner);
// The dialog, and after an OK a running connection is closed and reported
// as lost, so that the session's reconnect schedule connects again with the
// new settings.
bool show_connection_settings(HWND owner);
