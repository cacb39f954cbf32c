// The history view (the message area of a conversation tab) as the
// conversation model asks for it: lay the messages out again, update the
// scroll bar and repaint; with to_bottom the newest message is brought into
// view, otherwise messages inserted above keep their place on screen.
#pragma once

void refresh_history_view(void* view, bool to_bottom);
