/*
 * Records toasts instead of showing them. Past 32 calls the array stops filling, but last and
 * count still follow every call; null strings become empty text.
 */
#include "doubles/messaging_seams_double.h"
#include "foundation/text.h"
#include "notify/toast_seam.h"

ToastDouble toast_double;

void show_toast(const char* title, const char* text, int icon, int kind, int key) {
  ToastCall call;
  text_copy(call.title, title ? title : "", sizeof call.title);
  text_copy(call.text, text ? text : "", sizeof call.text);
  call.icon = icon;
  call.kind = kind;
  call.key = key;
  if (toast_double.count < 32) toast_double.calls[toast_double.count] = call;
  toast_double.last = call;
  toast_double.count++;
}
