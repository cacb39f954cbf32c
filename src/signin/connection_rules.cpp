/*
 * Converts between the stored connection settings and the text form the dialog shows, and decides
 * what a typed form means. For display, a form is built from the settings or from the built-in
 * defaults. On OK the form is read into the caller's copy of the settings, gaps are filled with
 * defaults where that is allowed, and the result tells whether the copy may be taken over by
 * copy_connection_fields. List selections pass through the same range check in both directions.
 */
#include "signin/connection_rules.h"

#include "foundation/text.h"
#include "foundation/texts.h"

namespace {

const int DefaultServerPort = 5190;
const int DefaultProxyPort = 3128;

// A port typed into a digits-only field: anything but 1-65535 is 0.
int read_port(const char* text) {
  int n = 0;
  while (text[n] == ' ') n++;
  // At most five digits means at most 99999, so the number cannot overflow before the range check.
  // Leading spaces are skipped, but "000080" is refused for its length.
  if (!is_all_digits(text + n) || text_length(text + n) > 5) return 0;
  int value = parse_int(text + n);
  // 0 can stand for "not a port" because it lies outside the accepted range: "70000" passes the
  // length test and still ends as 0.
  return value >= 1 && value <= 65535 ? value : 0;
}

// Turns a missing selection (-1) or a stored value outside the list into 0, which is Auto for the
// mode and No proxy for the proxy type.
int read_choice(int selection, int count) { return selection >= 0 && selection < count ? selection : 0; }

}  // namespace

// The number is both the list position and the stored setting, so reordering the cases would
// change what saved settings mean. A new case also needs a higher ConnectionModeCount.
const char* connection_mode_label(int mode) {
  switch (mode) {
    case 1: return tr("TCP only (port 5190)", "Только TCP (порт 5190)");
    case 2: return tr("HTTP only (via gateway)", "Только HTTP (через шлюз)");
    default: return tr("Auto: TCP 5190, else HTTP", "Авто: TCP 5190, иначе HTTP");
  }
}

const char* proxy_type_label(int type) {
  switch (type) {
    case 1: return tr("HTTP proxy", "HTTP-прокси");
    case 2: return "SOCKS4";
    case 3: return "SOCKS5";
    default: return tr("No proxy", "Без прокси");
  }
}

void connection_form_from_settings(const Settings* s, ConnectionForm* form) {
  mem_fill(form, 0, sizeof *form);
  text_copy(form->host, s->host, sizeof form->host);
  int_to_text(s->port, form->port, sizeof form->port);
  form->mode = read_choice(s->mode, ConnectionModeCount);
  text_copy(form->gateway, s->gateway, sizeof form->gateway);
  form->proxy_type = read_choice(s->proxy_type, ProxyTypeCount);
  text_copy(form->proxy_host, s->proxy_host, sizeof form->proxy_host);
  int_to_text(s->proxy_port, form->proxy_port, sizeof form->proxy_port);
  text_copy(form->proxy_user, s->proxy_user, sizeof form->proxy_user);
  text_copy(form->proxy_pass, s->proxy_pass, sizeof form->proxy_pass);
}

void connection_form_defaults(ConnectionForm* form) {
  // Zeroing already selects Auto and No proxy and leaves the proxy address, user and password
  // empty.
  mem_fill(form, 0, sizeof *form);
  text_copy(form->host, default_server_host(), sizeof form->host);
  int_to_text(DefaultServerPort, form->port, sizeof form->port);
  text_copy(form->gateway, default_gateway_url(), sizeof form->gateway);
  int_to_text(DefaultProxyPort, form->proxy_port, sizeof form->proxy_port);
}

ConnectionCheck read_connection_form(const ConnectionForm* form, Settings* out) {
  char host[128];
  text_copy(host, form->host, sizeof host);
  text_copy(out->host, host[0] ? host : default_server_host(), sizeof out->host);
  int port = read_port(form->port);
  out->port = port ? port : DefaultServerPort;
  out->mode = read_choice(form->mode, ConnectionModeCount);
  text_copy(out->gateway, form->gateway, sizeof out->gateway);
  out->proxy_type = read_choice(form->proxy_type, ProxyTypeCount);
  text_copy(out->proxy_host, form->proxy_host, sizeof out->proxy_host);
  int proxy_port = read_port(form->proxy_port);
  text_copy(out->proxy_user, form->proxy_user, sizeof out->proxy_user);
  text_copy(out->proxy_pass, form->proxy_pass, sizeof out->proxy_pass);
  // Without a proxy a bad proxy port is no reason to refuse the form. The other proxy fields were
  // still copied above, so they are kept for when a proxy is chosen again.
  if (out->proxy_type == 0) {
    out->proxy_port = proxy_port ? proxy_port : DefaultProxyPort;
    return ConnectionValid;
  }
  // With a proxy the port gets no default. SOCKS5 with an address and port "70000" gives port 0
  // and ConnectionNeedsProxy; with "1080" it is valid. User and password may be empty.
  out->proxy_port = proxy_port;
  return out->proxy_host[0] && proxy_port ? ConnectionValid : ConnectionNeedsProxy;
}

const char* connection_check_text(ConnectionCheck check) {
  if (check == ConnectionValid) return nullptr;
  return tr("Enter the proxy address and port.", "Укажите адрес и порт прокси.");
}

// A connection field that is missing here would be read from the form and then lost on OK.
void copy_connection_fields(const Settings* from, Settings* to) {
  text_copy(to->host, from->host, sizeof to->host);
  to->port = from->port;
  to->mode = from->mode;
  text_copy(to->gateway, from->gateway, sizeof to->gateway);
  to->proxy_type = from->proxy_type;
  text_copy(to->proxy_host, from->proxy_host, sizeof to->proxy_host);
  to->proxy_port = from->proxy_port;
  text_copy(to->proxy_user, from->proxy_user, sizeof to->proxy_user);
  text_copy(to->proxy_pass, from->proxy_pass, sizeof to->proxy_pass);
}
