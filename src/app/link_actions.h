// What the program's own links and the installer's PendingAdd do once the
// user is signed in: open a conversation (adding the person with "Want to
// chat" first when needed), the add-contact dialog or a profile; and the
// welcome of a newly created account. Everything waits in pending_link
// (app/links.h) while the user is signed out.
#pragma once

// Acts on a "zorvi:" link now when online, else keeps it for the next sign-in.
void handle_zorvi_link(const char* text);
// After the server accepted the sign-in (the main window's internal command 1).
void run_pending_actions();
// The main window's internal command 3: the link open_link stored.
void run_stored_link();
