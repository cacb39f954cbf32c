// The sign-in window as the session asks for it: show it with a message
// (why the session stopped, or that it is trying again), close it when the
// server accepts the sign-in, and whether it exists at all.
#pragma once

// message: local text, at most 300 bytes shown; null or empty shows no box.
void show_sign_in(const char* message);
void close_sign_in();
bool sign_in_window_exists();
