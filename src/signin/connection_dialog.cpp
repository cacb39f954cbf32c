/*
 * Runs the modal dialog that edits the server, transport mode, gateway and proxy settings. Opening
 * it turns the global settings into a ConnectionForm and puts that in the controls. OK reads the
 * controls back into a form, has read_connection_form check it into a heap copy, and on success
 * moves the connection fields into the global settings and saves them. Cancel and the close box
 * end the dialog without touching the settings. show_connection_settings wraps the dialog and also
 * drops a connection that is under way.
 */
#include "signin/connection_dialog.h"

#include "app/settings.h"
#include "app/shell.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "foundation/wide_binding.h"
#include "net/transport.h"
#include "protocol/session.h"
#include "signin/connection_rules.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

enum {
  ID_HOST = 1001, ID_PORT = 1002, ID_MODE = 1003, ID_GATEWAY = 1004, ID_PROXY_TYPE = 1005,
  ID_PROXY_HOST = 1006, ID_PROXY_PORT = 1007, ID_PROXY_USER = 1008, ID_PROXY_PASS = 1009, ID_DEFAULTS = 1010,
};
const int ConnectionDialogTemplate = 301;

// Entry i of the list gets the label of value i, so the selection index can be stored as the
// setting itself, without a mapping.
void fill_list(HWND dialog, int id, const char* (*label)(int), int count, int selected) {
  HWND list = GetDlgItem(dialog, id);
  wide_send_message(list, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; i++) wide_send_message(list, CB_ADDSTRING, 0, (LPARAM)label(i));
  wide_send_message(list, CB_SETCURSEL, (WPARAM)selected, 0);
}

void show_form(HWND dialog, const ConnectionForm* form) {
  wide_set_dlg_item_text(dialog, ID_HOST, form->host);
  wide_set_dlg_item_text(dialog, ID_PORT, form->port);
  // The entries must be in the list before this: CB_SETCURSEL with an index past the end clears
  // the selection. on_init therefore calls fill_list first.
  SendDlgItemMessageA(dialog, ID_MODE, CB_SETCURSEL, (WPARAM)form->mode, 0);
  wide_set_dlg_item_text(dialog, ID_GATEWAY, form->gateway);
  SendDlgItemMessageA(dialog, ID_PROXY_TYPE, CB_SETCURSEL, (WPARAM)form->proxy_type, 0);
  wide_set_dlg_item_text(dialog, ID_PROXY_HOST, form->proxy_host);
  wide_set_dlg_item_text(dialog, ID_PROXY_PORT, form->proxy_port);
  wide_set_dlg_item_text(dialog, ID_PROXY_USER, form->proxy_user);
  wide_set_dlg_item_text(dialog, ID_PROXY_PASS, form->proxy_pass);
}

void read_form(HWND dialog, ConnectionForm* form) {
  mem_fill(form, 0, sizeof *form);
  wide_get_dlg_item_text(dialog, ID_HOST, form->host, sizeof form->host);
  wide_get_dlg_item_text(dialog, ID_PORT, form->port, sizeof form->port);
  // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; read_connection_form turns
  // that into 0.
  form->mode = (int)SendDlgItemMessageA(dialog, ID_MODE, CB_GETCURSEL, 0, 0);
  wide_get_dlg_item_text(dialog, ID_GATEWAY, form->gateway, sizeof form->gateway);
  form->proxy_type = (int)SendDlgItemMessageA(dialog, ID_PROXY_TYPE, CB_GETCURSEL, 0, 0);
  wide_get_dlg_item_text(dialog, ID_PROXY_HOST, form->proxy_host, sizeof form->proxy_host);
  wide_get_dlg_item_text(dialog, ID_PROXY_PORT, form->proxy_port, sizeof form->proxy_port);
  wide_get_dlg_item_text(dialog, ID_PROXY_USER, form->proxy_user, sizeof form->proxy_user);
  wide_get_dlg_item_text(dialog, ID_PROXY_PASS, form->proxy_pass, sizeof form->proxy_pass);
}

void wipe_form(ConnectionForm* form) { mem_fill(form, 0, sizeof *form); }  // it held the proxy password

void on_init(HWND dialog) {
  SendMessageA(dialog, WM_SETICON, ICON_SMALL, (LPARAM)theme.app_icon_small);
  SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)theme.app_icon_large);
  const struct {
    int id, limit;
  } limits[] = {{ID_HOST, 127}, {ID_PORT, 5},          {ID_GATEWAY, 255},    {ID_PROXY_HOST, 127},
                {ID_PROXY_PORT, 5}, {ID_PROXY_USER, 63}, {ID_PROXY_PASS, 63}};
  // Each limit is one below the size of the form's buffer, leaving room for the terminator, except
  // for the ports, where five characters hold the largest number, 65535.
  for (const auto& l : limits) SendDlgItemMessageA(dialog, l.id, EM_LIMITTEXT, (WPARAM)l.limit, 0);
  ConnectionForm form;
  connection_form_from_settings(&settings, &form);
  fill_list(dialog, ID_MODE, connection_mode_label, ConnectionModeCount, form.mode);
  fill_list(dialog, ID_PROXY_TYPE, proxy_type_label, ProxyTypeCount, form.proxy_type);
  show_form(dialog, &form);
  wipe_form(&form);
  theme_dialog_once(dialog);
  center_window(dialog, GetWindow(dialog, GW_OWNER));
}

// OK: the form is read into a copy; the settings change only when all of it is valid.
void on_ok(HWND dialog) {
  ConnectionForm form;
  read_form(dialog, &form);
  // The copy starts as the whole of the current settings because read_connection_form fills in the
  // connection fields and leaves the rest alone.
  Settings* copy = (Settings*)mem_alloc(sizeof(Settings));
  *copy = settings;
  ConnectionCheck check = read_connection_form(&form, copy);
  wipe_form(&form);
  if (check == ConnectionValid) {
    copy_connection_fields(copy, &settings);
    save_settings();
  }
  // The copy also holds the account and proxy passwords, so it is cleared before it is freed. Both
  // happen before the message box, which waits for the user.
  mem_fill(copy, 0, sizeof(Settings));
  mem_free(copy);
  if (check != ConnectionValid) {
    wide_message_box(dialog, connection_check_text(check), "Zorvi", MB_OK | MB_ICONWARNING);
    // The dialog stays open with the typed values, so that the user can correct them.
    return;
  }
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      on_init(dialog);
      return TRUE;
    case WM_DRAWITEM:
      return draw_owner_button(dialog, (const DRAWITEMSTRUCT*)lparam) ? TRUE : FALSE;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case ID_DEFAULTS: {
          ConnectionForm form;
          // This changes the controls and nothing else; the defaults reach the settings if the
          // user then presses OK.
          connection_form_defaults(&form);
          show_form(dialog, &form);
          return TRUE;
        }
        case IDOK:
          on_ok(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

bool run_connection_dialog(HWND owner) {
  // on_ok ends the dialog with IDOK after saving, so any other result means that the settings were
  // not changed here.
  return wide_dialog_box(shell.instance, ConnectionDialogTemplate, owner, dialog_proc, 0) == IDOK;
}

bool show_connection_settings(HWND owner) {
  // The session state is read after the dialog has ended: messages are still handled while it is
  // open, so a state read earlier could be out of date.
  if (!run_connection_dialog(owner)) return false;
  // Waiting to retry, the next attempt reads the new settings anyway.
  if (session.state == Connecting || session.state == Handshake || session.state == Online)
    drop_connection(REASON_CONNECTION_LOST);
  return true;
}
