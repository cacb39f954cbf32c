/*
 * Checks how connection settings turn into an editable form of text fields and back again. Most
 * tests fill a form from known settings or from the defaults, alter some fields, read it into a
 * separate Settings object and compare both the returned check and the stored values. A bad server
 * port or mode is quietly replaced by a default, while an incomplete proxy makes the read fail.
 * The label texts are compared literally, so they depend on the language flag set by the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "foundation/texts.h"
#include "signin/connection_rules.h"

namespace {

class ConnectionRules : public ::testing::Test {
 protected:
  Settings original;
  void SetUp() override {
    // The expected labels and the proxy message are English literals, so the flag must be set
    // before any text is asked for.
    english = true;
    settings_defaults(&original);
    snprintf(original.host, sizeof original.host, "%s", "old.host.test");
    // Port, mode and proxy port differ from the fallbacks 5190, 0 and 3128. A fallback can
    // therefore be told apart from an old value that was left in place.
    original.port = 6000;
    original.mode = 2;
    original.proxy_type = 0;
    original.proxy_port = 1080;
    snprintf(original.login, sizeof original.login, "%s", "1000");
  }
};

TEST_F(ConnectionRules, FormRoundTripsTheSettings) {
  original.proxy_type = 3;
  snprintf(original.proxy_host, sizeof original.proxy_host, "%s", "127.0.0.1");
  snprintf(original.proxy_user, sizeof original.proxy_user, "%s", "user");
  snprintf(original.proxy_pass, sizeof original.proxy_pass, "%s", "secret");
  ConnectionForm form;
  connection_form_from_settings(&original, &form);
  EXPECT_STREQ(form.port, "6000");
  EXPECT_STREQ(form.proxy_port, "1080");
  Settings copy;
  // Starting from defaults rather than from original means that values such as port 6000 and mode
  // 2 can only have arrived through the form.
  settings_defaults(&copy);
  ASSERT_EQ(read_connection_form(&form, &copy), ConnectionValid);
  EXPECT_STREQ(copy.host, "old.host.test");
  EXPECT_EQ(copy.port, 6000);
  EXPECT_EQ(copy.mode, 2);
  EXPECT_EQ(copy.proxy_type, 3);
  EXPECT_STREQ(copy.proxy_host, "127.0.0.1");
  EXPECT_EQ(copy.proxy_port, 1080);
  EXPECT_STREQ(copy.proxy_user, "user");
  EXPECT_STREQ(copy.proxy_pass, "secret");
}

TEST_F(ConnectionRules, ServerFieldsFallBackToTheBuiltInValues) {
  // The first three members are typed into the form, the last three are expected in the settings.
  // Ports 1 and 65535 are the accepted limits; "0", "65536", an empty text and "12x" all give
  // 5190, and modes -1 and 7 give 0. None of these inputs fails the check.
  struct Case {
    const char* host;
    const char* port;
    int mode;
    const char* stored_host;
    int stored_port;
    int stored_mode;
  } cases[] = {
      {"a.test", "5190", 1, "a.test", 5190, 1},
      {"a.test", "1", 0, "a.test", 1, 0},
      {"a.test", "65535", 2, "a.test", 65535, 2},
      {"a.test", "0", 1, "a.test", 5190, 1},
      {"a.test", "65536", 1, "a.test", 5190, 1},
      {"a.test", "99999999999", 1, "a.test", 5190, 1},
      {"a.test", "", 1, "a.test", 5190, 1},
      {"a.test", "12x", 1, "a.test", 5190, 1},
      {"", "5190", -1, default_server_host(), 5190, 0},
      {"a.test", "5190", 7, "a.test", 5190, 0},
  };
  for (const Case& c : cases) {
    ConnectionForm form;
    // The form is rebuilt for each row, so one row's edits cannot leak into the next. It also
    // carries proxy type 0, which keeps the proxy rules out of these results.
    connection_form_from_settings(&original, &form);
    snprintf(form.host, sizeof form.host, "%s", c.host);
    snprintf(form.port, sizeof form.port, "%s", c.port);
    form.mode = c.mode;
    Settings copy = original;
    EXPECT_EQ(read_connection_form(&form, &copy), ConnectionValid) << c.port;
    EXPECT_STREQ(copy.host, c.stored_host) << c.host;
    EXPECT_EQ(copy.port, c.stored_port) << c.port;
    EXPECT_EQ(copy.mode, c.stored_mode) << c.mode;
  }
}

TEST_F(ConnectionRules, ProxyNeedsAnAddressAndAPortInRange) {
  // For types 1 to 3 a missing host or a port outside 1 to 65535 is an error, not a reason to fall
  // back.
  struct Case {
    int type;
    const char* host;
    const char* port;
    ConnectionCheck check;
    int stored_port;
  } cases[] = {
      {3, "127.0.0.1", "1080", ConnectionValid, 1080},
      {1, "proxy.test", "3128", ConnectionValid, 3128},
      {2, "proxy.test", "65535", ConnectionValid, 65535},
      {3, "", "1080", ConnectionNeedsProxy, 1080},
      {3, "127.0.0.1", "0", ConnectionNeedsProxy, 0},
      {3, "127.0.0.1", "", ConnectionNeedsProxy, 0},
      {1, "proxy.test", "65536", ConnectionNeedsProxy, 0},
      {2, "proxy.test", "70000", ConnectionNeedsProxy, 0},
      // Without a proxy its fields do not matter; a port out of range is the default.
      {0, "", "", ConnectionValid, 3128},
      {0, "", "99999", ConnectionValid, 3128},
      {0, "x", "8080", ConnectionValid, 8080},
      {-1, "", "", ConnectionValid, 3128},
  };
  for (const Case& c : cases) {
    ConnectionForm form;
    connection_form_from_settings(&original, &form);
    form.proxy_type = c.type;
    snprintf(form.proxy_host, sizeof form.proxy_host, "%s", c.host);
    snprintf(form.proxy_port, sizeof form.proxy_port, "%s", c.port);
    // The copy starts with proxy port 1080, so finding 3128 in a row without a proxy shows that
    // the default was really written.
    Settings copy = original;
    EXPECT_EQ(read_connection_form(&form, &copy), c.check) << c.type << " " << c.host << ":" << c.port;
    // After a failed read the port in the copy is not compared, so stored_port has no effect in
    // those rows.
    if (c.check == ConnectionValid) {
      EXPECT_EQ(copy.proxy_port, c.stored_port) << c.port;
    }
  }
  EXPECT_STREQ(connection_check_text(ConnectionNeedsProxy), "Enter the proxy address and port.");
  // A valid result has no message at all: the text is a null pointer, not an empty string, so
  // callers must test it before printing.
  EXPECT_EQ(connection_check_text(ConnectionValid), nullptr);
}

TEST_F(ConnectionRules, AFailedCheckLeavesTheSettingsAsTheyWere) {
  // The dialog reads into a copy; only a valid form is copied back.
  Settings live = original;
  ConnectionForm form;
  connection_form_from_settings(&live, &form);
  snprintf(form.host, sizeof form.host, "%s", "new.host.test");
  form.proxy_type = 3;
  // Only the proxy address is emptied; the port stays "1080", so the missing address alone causes
  // the failure.
  form.proxy_host[0] = 0;
  Settings copy = live;
  ASSERT_EQ(read_connection_form(&form, &copy), ConnectionNeedsProxy);
  EXPECT_EQ(std::memcmp(&live, &original, sizeof live), 0);

  // The same form and the same copy are used again, so a corrected form must be readable after a
  // failed attempt.
  snprintf(form.proxy_host, sizeof form.proxy_host, "%s", "127.0.0.1");
  ASSERT_EQ(read_connection_form(&form, &copy), ConnectionValid);
  copy_connection_fields(&copy, &live);
  EXPECT_STREQ(live.host, "new.host.test");
  EXPECT_EQ(live.proxy_type, 3);
  EXPECT_STREQ(live.proxy_host, "127.0.0.1");
  EXPECT_STREQ(live.login, "1000");
}

TEST_F(ConnectionRules, DefaultsAreTheBuiltInServerWithoutAProxy) {
  ConnectionForm form;
  connection_form_defaults(&form);
  Settings copy = original;
  // A non-empty user name is planted here so that the empty one expected below proves the read
  // clears old proxy credentials.
  snprintf(copy.proxy_user, sizeof copy.proxy_user, "%s", "someone");
  ASSERT_EQ(read_connection_form(&form, &copy), ConnectionValid);
  EXPECT_STREQ(copy.host, default_server_host());
  EXPECT_EQ(copy.port, 5190);
  EXPECT_EQ(copy.mode, 0);
  EXPECT_STREQ(copy.gateway, default_gateway_url());
  EXPECT_EQ(copy.proxy_type, 0);
  EXPECT_STREQ(copy.proxy_host, "");
  EXPECT_EQ(copy.proxy_port, 3128);
  EXPECT_STREQ(copy.proxy_user, "");
  EXPECT_STREQ(copy.proxy_pass, "");
}

TEST_F(ConnectionRules, ListTextsInTheirOrder) {
  // The argument is the number stored in mode or proxy_type, so reordering the texts would make a
  // label describe a different setting.
  EXPECT_STREQ(connection_mode_label(0), "Auto: TCP 5190, else HTTP");
  EXPECT_STREQ(connection_mode_label(1), "TCP only (port 5190)");
  EXPECT_STREQ(connection_mode_label(2), "HTTP only (via gateway)");
  EXPECT_STREQ(proxy_type_label(0), "No proxy");
  EXPECT_STREQ(proxy_type_label(1), "HTTP proxy");
  EXPECT_STREQ(proxy_type_label(3), "SOCKS5");
}

}  // namespace
