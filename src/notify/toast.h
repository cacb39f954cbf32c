// The toast windows (class ZrvToast): up to four small top-most pop-ups in
// the bottom-right corner of the work area that slide into their stack
// place, count down unless hovered and act on a left click; the action of a
// kind is shared with the main window's list of system messages. The
// operations the core calls are notify/toast_seam.h.
#pragma once

#include "notify/toast_seam.h"

// What a click on a toast (or its system-message entry) of this kind does.
void toast_action(int kind, int key, const char* link);
void restack_toasts();
