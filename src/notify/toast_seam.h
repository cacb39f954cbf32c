// The toasts as the core calls them: small pop-ups in the corner of the
// desktop that show a title, a picture and a text and act when clicked.
// The exe links the window code; native tests a recorder; zorvi-cli prints.
#pragma once

enum ToastKind {
  ToastInfo = 0,         // plain information
  ToastContact = 2,      // about a contact (came online, authorization...)
  ToastMessage = 3,      // incoming message
  ToastUpdate = 4,
  ToastAuthRequest = 5,
  ToastAdded = 6,
  ToastService = 7,
  ToastLink = 8,
};

const int ToastIconInfo = -1;  // the information picture

// title and text in the display code page; icon: -1 information, 0-7 a
// status, 1000 + k a large menu icon; key: the UIN (or service) it is about.
void show_toast(const char* title, const char* text, int icon, int kind, int key);

// A link toast (kind 8, key 0): a click opens link.
void show_link_toast(const char* title, const char* text, int icon, const char* link);
// The first toast of the kind takes the text and key and 15 s more; false when none is shown.
bool update_toast_of_kind(int kind, int key, const char* text);
