// zorvi-cli prints what a toast would show: "toast <title> <text>".
#include "cli/cli.h"
#include "notify/toast_seam.h"

void show_toast(const char* title, const char* text, int icon, int kind, int key) {
  cli_event("toast", {cli_local_text(title), cli_local_text(text)});
}
