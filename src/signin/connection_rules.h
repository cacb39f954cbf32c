// The connection settings dialog's rules without the dialog: the texts of
// its two lists, the form as the controls hold it (from the settings or at
// the defaults), and the check on OK, which reads the form into a copy of
// the settings so that nothing changes until the whole form is valid. Core
// code: no window headers.
#pragma once

#include "app/settings.h"

const int ConnectionModeCount = 3;
const int ProxyTypeCount = 4;
const int ConnectionPortTextSize = 12;

// What the dialog's controls hold, as text where the user types it.
struct ConnectionForm {
  char host[128];
  char port[ConnectionPortTextSize];
  int mode;        // list selection, -1 = none
  char gateway[256];
  int proxy_type;  // list selection, -1 = none
  char proxy_host[128];
  char proxy_port[ConnectionPortTextSize];
  char proxy_user[64];
  char proxy_pass[64];
};

const char* connection_mode_label(int mode);
const char* proxy_type_label(int type);

void connection_form_from_settings(const Settings* s, ConnectionForm* form);
// The "Defaults" button: the built-in server and gateway, no proxy.
void connection_form_defaults(ConnectionForm* form);

enum ConnectionCheck {
  ConnectionValid = 0,
  ConnectionNeedsProxy = 1,  // a proxy type without an address or with a port outside 1-65535
};
// Reads the form into the connection fields of `out`: an empty address is
// the built-in host, a server port outside 1-65535 is 5190, no selection is
// 0. With no proxy, a proxy port outside 1-65535 is 3128. `out` is the
// caller's copy; it is meant to replace the settings only when the result
// is ConnectionValid.
ConnectionCheck read_connection_form(const ConnectionForm* form, Settings* out);
const char* connection_check_text(ConnectionCheck check);
// The connection fields (section "Net") of `from` into `to`, nothing else.
void copy_connection_fields(const Settings* from, Settings* to);
