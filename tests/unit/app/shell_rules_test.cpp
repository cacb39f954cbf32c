// The shell's pure rules: system names, links, the command line and the
// hand-over, window placement, the installer's PendingAdd, the tray icon,
// tooltip and caption, and when sounds play (with a driven clock).
#include <gtest/gtest.h>

#include <string>

#include "app/links.h"
#include "app/settings.h"
#include "app/sound_rules.h"
#include "app/startup_rules.h"
#include "app/system_name.h"
#include "app/tray_rules.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "platform/platform.h"
#include "unit/app/temp_folder.h"

namespace {

// The nt flag separates two families that share numbers: 4.0 is Win95 without it and WinNT4 with
// it. Windows 10 and 11 both report 10.0, so the build decides, with 21999 giving Win10 and 22000
// giving Win11. Major 11 with build 100 is still Win10, as the build counts there too. Numbers
// that fit nowhere give plain "Windows".
TEST(SystemNameTest, VersionNumbersGiveTheShortName) {
  struct Case {
    bool nt;
    int major, minor, build;
    const char* name;
  } cases[] = {
      {false, 4, 0, 950, "Win95"},     {false, 4, 9, 0, "Win95"},       {false, 4, 10, 1998, "Win98"},
      {false, 4, 89, 0, "Win98"},      {false, 4, 90, 3000, "WinME"},   {true, 3, 51, 1057, "Windows"},
      {true, 4, 0, 1381, "WinNT4"},    {true, 5, 0, 2195, "Win2000"},   {true, 5, 1, 2600, "WinXP"},
      {true, 5, 2, 3790, "WinXP"},     {true, 6, 0, 6002, "Vista"},     {true, 6, 1, 7601, "Win7"},
      {true, 6, 2, 9200, "Win8"},      {true, 6, 3, 9600, "Win8.1"},    {true, 6, 4, 9841, "Win8.1"},
      {true, 7, 0, 0, "Windows"},      {true, 9, 9, 0, "Windows"},      {true, 10, 0, 19045, "Win10"},
      {true, 10, 0, 21999, "Win10"},   {true, 10, 0, 22000, "Win11"},   {true, 10, 0, 26100, "Win11"},
      {true, 11, 0, 100, "Win10"},
  };
  for (const Case& c : cases) {
    const char* name = system_name_for(c.nt, c.major, c.minor, c.build);
    EXPECT_STREQ(name, c.name) << c.nt << " " << c.major << "." << c.minor << "." << c.build;
    // Strictly less, because a buffer of SYSTEM_NAME_SIZE bytes also has to hold the terminator.
    EXPECT_LT(text_length(name), SYSTEM_NAME_SIZE);
  }
}

TEST(OpenLinkTest, OnlyWebMailAndProgramLinksPass) {
  // For mail links, the parameter names after the question mark decide. They are compared without
  // case and after decoding, more than once if needed: "%61ttach" becomes "attach", and
  // "%2541TTACH" becomes "%41TTACH" and then "ATTACH". The word "attachments" in the address
  // itself does no harm, and an ordinary "%25" in a subject passes unchanged.
  struct Case {
    const char* text;
    OpenLinkKind kind;
    const char* opened;
  } cases[] = {
      {"http://example.org/a?b=c", OPEN_LINK_SHELL, "http://example.org/a?b=c"},
      {"https://example.org/", OPEN_LINK_SHELL, "https://example.org/"},
      {"HTTPS://EXAMPLE.ORG/", OPEN_LINK_SHELL, "HTTPS://EXAMPLE.ORG/"},
      {"mailto:someone@example.org", OPEN_LINK_SHELL, "mailto:someone@example.org"},
      {"www.example.org/x", OPEN_LINK_SHELL, "http://www.example.org/x"},
      {"www.example.org/a b", OPEN_LINK_SHELL, "http://www.example.org/a%20b"},
      {"WWW.example.org", OPEN_LINK_SHELL, "http://WWW.example.org"},
      {"zorvi://msg/12345", OPEN_LINK_PROGRAM, "zorvi://msg/12345"},
      {"ftp://example.org/file", OPEN_LINK_IGNORE, ""},
      {"file:///C:/Windows/System32/calc.exe", OPEN_LINK_IGNORE, ""},
      {"C:\\Windows\\System32\\calc.exe", OPEN_LINK_IGNORE, ""},
      {"\\\\server\\share\\run.exe", OPEN_LINK_IGNORE, ""},
      {"//server/share", OPEN_LINK_IGNORE, ""},
      {"calc.exe", OPEN_LINK_IGNORE, ""},
      {"javascript:alert(1)", OPEN_LINK_IGNORE, ""},
      {"ms-settings:", OPEN_LINK_IGNORE, ""},
      {" http://example.org", OPEN_LINK_IGNORE, ""},
      {"http:example.org", OPEN_LINK_IGNORE, ""},
      {"wwwexample.org", OPEN_LINK_IGNORE, ""},
      {"zorvi:msg/1", OPEN_LINK_IGNORE, ""},
      {"http://example.org/\r\nsecond line", OPEN_LINK_IGNORE, ""},
      {"mailto:a@example.org?attach=C:\\secret.txt", OPEN_LINK_IGNORE, ""},
      {"mailto:a@example.org?subject=x&Attachment=C:\\secret.txt", OPEN_LINK_IGNORE, ""},
      {"mailto:a@example.org?%61ttach=C:\\secret.txt", OPEN_LINK_IGNORE, ""},
      {"mailto:a@example.org?subject=x&%2541TTACH=C:\\secret.txt", OPEN_LINK_IGNORE, ""},
      {"mailto:a@example.org?subject=100%25%20sure", OPEN_LINK_SHELL, "mailto:a@example.org?subject=100%25%20sure"},
      {"mailto:attachments@example.org?subject=Hi", OPEN_LINK_SHELL, "mailto:attachments@example.org?subject=Hi"},
      // A quote or space cannot end the argument the browser gets.
      {"http://example.org/a\" --new-flag \"b", OPEN_LINK_SHELL, "http://example.org/a%22%20--new-flag%20%22b"},
      {"", OPEN_LINK_IGNORE, ""},
  };
  for (const Case& c : cases) {
    char out[LINK_TEXT_LIMIT + 8] = "junk";
    EXPECT_EQ(classify_open_link(c.text, out, sizeof out), c.kind) << c.text;
    EXPECT_STREQ(out, c.opened) << c.text;
  }
  char out[16] = "junk";
  EXPECT_EQ(classify_open_link(nullptr, out, sizeof out), OPEN_LINK_IGNORE);
  EXPECT_STREQ(out, "");
}

// The input is 19 + 1200 = 1219 characters and the buffer holds 2000, so the cut comes from the
// limit and not from the buffer. A link that is too long is shortened, not refused.
TEST(OpenLinkTest, OnlyTheFirst999BytesCount) {
  std::string link = "http://example.org/" + std::string(1200, 'a');
  char out[2000];
  ASSERT_EQ(classify_open_link(link.c_str(), out, sizeof out), OPEN_LINK_SHELL);
  EXPECT_EQ(text_length(out), LINK_TEXT_LIMIT);
}

// The word is matched without case and the slashes after "zorvi:" may be missing or number up to
// three. The number may end at a slash, space, quote or the end of the text, but not at a letter,
// so "12a" is refused. Leading zeros are dropped, and the value has to lie between 1 and
// 2147483647, the largest int32_t.
TEST(ZorviLinkTest, WordsAndNumbers) {
  struct Case {
    const char* text;
    ZorviLinkKind kind;
    int32_t uin;
  } cases[] = {
      {"zorvi://msg/12345", ZORVI_LINK_MSG, 12345},
      {"zorvi:msg/7", ZORVI_LINK_MSG, 7},
      {"ZORVI:///MSG/7", ZORVI_LINK_MSG, 7},
      {"zorvi://msg/0123", ZORVI_LINK_MSG, 123},
      {"zorvi://msg/12345/extra", ZORVI_LINK_MSG, 12345},
      {"zorvi://msg/12345 trailing", ZORVI_LINK_MSG, 12345},
      {"zorvi://msg/12345\"", ZORVI_LINK_MSG, 12345},
      {"zorvi://msg/2147483647", ZORVI_LINK_MSG, 2147483647},
      {"zorvi://add/555", ZORVI_LINK_ADD, 555},
      {"zorvi://Info/42", ZORVI_LINK_INFO, 42},
      {"zorvi://msg/12345678901", ZORVI_LINK_NONE, 0},  // eleven digits
      {"zorvi://msg/2147483648", ZORVI_LINK_NONE, 0},   // beyond a UIN
      {"zorvi://msg/0", ZORVI_LINK_NONE, 0},
      {"zorvi://msg/000", ZORVI_LINK_NONE, 0},
      {"zorvi://msg/", ZORVI_LINK_NONE, 0},
      {"zorvi://msg/12a", ZORVI_LINK_NONE, 0},
      {"zorvi://msg/-5", ZORVI_LINK_NONE, 0},
      {"zorvi://msg12", ZORVI_LINK_NONE, 0},
      {"zorvi://call/12", ZORVI_LINK_NONE, 0},
      {"zorv://msg/12", ZORVI_LINK_NONE, 0},
      {"http://msg/12", ZORVI_LINK_NONE, 0},
      {"", ZORVI_LINK_NONE, 0},
  };
  for (const Case& c : cases) {
    ZorviLink link = parse_zorvi_link(c.text);
    EXPECT_EQ(link.kind, c.kind) << c.text;
    // A refused link must carry uin 0 as well, so a number that was read halfway, such as the 12
    // in "12a", does not leak out.
    EXPECT_EQ(link.uin, c.uin) << c.text;
  }
  EXPECT_EQ(parse_zorvi_link(nullptr).kind, ZORVI_LINK_NONE);
}

// Stricter than the link parser: the whole text has to be the number, so "12 " and "12/" fail here
// although both endings are fine in a link. 4294967297 would wrap to 1 in 32 bits, so the range
// has to be checked before the value is narrowed.
TEST(ZorviLinkTest, WholeTextNumbers) {
  struct Case {
    const char* text;
    bool valid;
    int32_t uin;
  } cases[] = {{"1", true, 1},          {"0042", true, 42},      {"1234567890", true, 1234567890},
               {"12345678901", false, 0}, {"0", false, 0},       {"", false, 0},
               {"12 ", false, 0},       {"12/", false, 0},       {"4294967297", false, 0},
               {"1a", false, 0}};
  for (const Case& c : cases) {
    int32_t uin = 0;
    EXPECT_EQ(parse_uin_text(c.text, &uin), c.valid) << c.text;
    // After a refusal the test asks nothing of uin, so a caller should go by the return value.
    if (c.valid) {
      EXPECT_EQ(uin, c.uin) << c.text;
    }
  }
}

// The text ends at the first space or quote, or when the destination is full, whichever comes
// first. With a size of 8, seven characters fit before the terminator, which leaves "zorvi:/".
TEST(ZorviLinkTest, LinksAreCutAtASpaceOrQuote) {
  struct Case {
    const char* text;
    int size;
    const char* cut;
  } cases[] = {
      {"zorvi://msg/1 /tray", 300, "zorvi://msg/1"},
      {"zorvi://msg/1\" \"x", 300, "zorvi://msg/1"},
      {"zorvi://msg/12345", 8, "zorvi:/"},
      {"", 300, ""},
  };
  for (const Case& c : cases) {
    char out[300];
    cut_link(c.text, out, c.size);
    EXPECT_STREQ(out, c.cut) << c.text;
  }
  // These are 13 + 400 = 413 characters without a space or quote, so only the size of pending_link
  // can stop the copy.
  set_pending_link(("zorvi://msg/1" + std::string(400, '1')).c_str());
  EXPECT_EQ(text_length(pending_link), PENDING_LINK_SIZE - 1);
  set_pending_link("zorvi://add/5 rest");
  EXPECT_STREQ(pending_link, "zorvi://add/5");
  // pending_link is a global, so it is emptied here to keep a leftover link out of other tests.
  set_pending_link("");
}

// link keeps everything from "zorvi:" to the end of the line, including a closing quote, and
// handover_text then cuts it at the first space or quote. Without a link the text handed over is
// "show", whatever the switches say.
TEST(CommandLineTest, FlagsLinkAndHandover) {
  // Switches count only in front of the link. "/tray zorvi:add/9" starts hidden, while "/tray
  // /relaunch" after a link is just part of the link text and sets neither flag.
  struct Case {
    const char* line;
    bool hidden, relaunch;
    const char* link;
    const char* handover;
  } cases[] = {
      {"\"C:\\Program Files\\Zorvi\\zorvi.exe\"", false, false, "", "show"},
      {"zorvi.exe /tray", true, false, "", "show"},
      {"zorvi.exe /min", true, false, "", "show"},
      {"zorvi.exe /relaunch", false, true, "", "show"},
      {"zorvi.exe /TRAY", false, false, "", "show"},  // case-sensitive
      {"\"zorvi.exe\" \"zorvi://msg/123\"", false, false, "zorvi://msg/123\"", "zorvi://msg/123"},
      {"zorvi.exe zorvi://msg/1 zorvi://msg/2", false, false, "zorvi://msg/1 zorvi://msg/2", "zorvi://msg/1"},
      {"zorvi.exe /tray zorvi:add/9", true, false, "zorvi:add/9", "zorvi:add/9"},
      // A quote inside the link cannot add switches after it.
      {"\"zorvi.exe\" \"zorvi://msg/1\" /tray /relaunch\"", false, false, "zorvi://msg/1\" /tray /relaunch\"",
       "zorvi://msg/1"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    parse_command_line(c.line, &line);
    EXPECT_EQ(line.start_hidden, c.hidden) << c.line;
    EXPECT_EQ(line.relaunch, c.relaunch) << c.line;
    EXPECT_STREQ(line.link, c.link) << c.line;
    char text[HANDOVER_TEXT_SIZE];
    handover_text(&line, text, sizeof text);
    EXPECT_STREQ(text, c.handover) << c.line;
  }
}

TEST(CommandLineTest, HandoverIsAtMost299Bytes) {
  // The link part is 12 + 500 = 512 characters and the destination below holds 1000, so the cut to
  // 299 is made by handover_text itself.
  std::string line = "zorvi.exe zorvi://msg/" + std::string(500, '7');
  CommandLine parsed;
  parse_command_line(line.c_str(), &parsed);
  char text[1000];
  handover_text(&parsed, text, sizeof text);
  EXPECT_EQ(text_length(text), 299);
}

// The receiver does not rely on the sender having cut the link and applies the same rules again.
// The data comes as a pointer and a byte count. In the case with a zero byte, 22 is 13 for the
// link, 1 for the zero, 7 for " hidden" and 1 for the literal's own terminator; the text ends at
// the first zero.
TEST(CommandLineTest, TheReceiverCutsTheCopiedDataAgain) {
  struct Case {
    std::string data;
    const char* text;
  } cases[] = {
      {"zorvi://msg/5", "zorvi://msg/5"},
      {"show", "show"},
      {"zorvi://msg/5 \"C:\\evil.exe\"", "zorvi://msg/5"},
      {"zorvi://msg/5\"x", "zorvi://msg/5"},
      {std::string("zorvi://msg/5\0 hidden", 22), "zorvi://msg/5"},
      {"zorvi://msg/" + std::string(400, '9'), nullptr},
      {"", ""},
  };
  for (const Case& c : cases) {
    char text[HANDOVER_TEXT_SIZE];
    receive_handover(c.data.data(), (int)c.data.size(), text, sizeof text);
    // A null text marks the case that is too long: 12 + 400 bytes come in, and only the length of
    // the result is checked.
    if (c.text) {
      EXPECT_STREQ(text, c.text) << c.data;
    } else {
      EXPECT_EQ(text_length(text), 299) << "at most 299 bytes are taken";
    }
  }
  char text[HANDOVER_TEXT_SIZE] = "junk";
  // A null pointer with a count of 5 must give an empty text without reading those five bytes.
  receive_handover(nullptr, 5, text, sizeof text);
  EXPECT_STREQ(text, "");
}

// The file name follows the switch, and quotes let it contain spaces. Without a name the flag
// stays false, so avtest being true means there is a file to use. As with the other switches, one
// that comes after a link is ignored.
TEST(CommandLineTest, AvatarTestFile) {
  struct Case {
    const char* line;
    bool avtest;
    const char* file;
  } cases[] = {
      {"zorvi.exe /avtest C:\\pic.jpg", true, "C:\\pic.jpg"},
      {"zorvi.exe /avtest \"C:\\My Pictures\\a.gif\"", true, "C:\\My Pictures\\a.gif"},
      {"zorvi.exe /avtest ", false, ""},
      {"zorvi.exe /avtest", false, ""},
      {"zorvi.exe zorvi://msg/1\" /avtest C:\\x.jpg", false, ""},
  };
  for (const Case& c : cases) {
    CommandLine line;
    parse_command_line(c.line, &line);
    EXPECT_EQ(line.avtest, c.avtest) << c.line;
    EXPECT_STREQ(line.avtest_file, c.file) << c.line;
  }
}

TEST(PlacementTest, SizeAndPositionOnTheWorkArea) {
  // The four numbers are left, top, right and bottom, not width and height. This shows only in the
  // offset area, whose right edge is 1380 while it is 1280 wide.
  ScreenRect tall = {0, 0, 1280, 1000};
  ScreenRect short_area = {0, 0, 1024, 700};
  ScreenRect offset = {100, 50, 1380, 1050};  // a taskbar on the left and top
  // Size is settled first. A width outside the range becomes 230, and 600 is the largest kept. A
  // height of 250, or one above the work area, becomes 540 on the area 1000 high and 525 on the
  // one 700 high. A bad position becomes 30 from the right edge and 40 from the top: 1280 - 230 -
  // 30 = 1020, and on the offset area 1380 - 230 - 30 = 1120 and 50 + 40 = 90.
  struct Case {
    int x, y, w, h;
    ScreenRect work;
    WindowPlace place;
  } cases[] = {
      {100, 100, 230, 580, tall, {100, 100, 230, 580}},
      {100, 100, 150, 580, tall, {100, 100, 230, 580}},    // too narrow
      {100, 100, 601, 580, tall, {100, 100, 230, 580}},    // too wide
      {100, 100, 600, 580, tall, {100, 100, 600, 580}},
      {100, 100, 230, 250, tall, {100, 100, 230, 540}},    // too short, tall work area
      {100, 100, 230, 250, short_area, {100, 100, 230, 525}},
      {100, 100, 230, 1001, tall, {100, 100, 230, 540}},   // taller than the work area
      {100, 100, 230, 300, tall, {100, 100, 230, 300}},
      {-1, -1, 230, 580, tall, {1020, 40, 230, 580}},      // never placed
      {1231, 100, 230, 580, tall, {1020, 40, 230, 580}},   // within 49 of the right edge
      {1230, 100, 230, 580, tall, {1230, 100, 230, 580}},
      {100, 951, 230, 580, tall, {1020, 40, 230, 580}},    // within 49 of the bottom
      {50, 100, 230, 580, offset, {1120, 90, 230, 580}},   // left of the work area
      {150, 60, 230, 580, offset, {150, 60, 230, 580}},
  };
  for (const Case& c : cases) {
    // Only the top left corner is judged, so a window may hang over the edge. At x = 1230 exactly
    // 50 pixels remain and the place is kept; at 1231 only 49 remain and both coordinates are
    // replaced, even though y was fine.
    WindowPlace place = place_main_window(c.x, c.y, c.w, c.h, c.work);
    EXPECT_EQ(place.x, c.place.x) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(place.y, c.place.y) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(place.width, c.place.width) << c.w;
    EXPECT_EQ(place.height, c.place.height) << c.h;
  }
}

// The value is moved as text, not as a number: "00012345678901" arrives with its zeros and all 14
// digits. An empty value counts as not all digits.
TEST(InstallIniTest, PendingAddMovesOnlyWhenAllDigits) {
  struct Case {
    const char* value;
    bool copied;
  } cases[] = {{"123456", true}, {"12a45", false}, {"", false}, {"00012345678901", true}};
  for (const Case& c : cases) {
    // A new folder for each case, because a PendingAdd copied by an earlier one would otherwise
    // still be in config.ini and spoil the "<absent>" check.
    TempFolder folder;
    choose_app_paths(folder.path(), nullptr, true);
    ASSERT_TRUE(make_dir(data_folder()));
    std::string install = folder.join("install.ini");
    std::string text = std::string("[Main]\r\nPendingAdd=") + c.value + "\r\nOther=1\r\n";
    ASSERT_TRUE(write_file(install.c_str(), text.data(), (int)text.size(), false));
    EXPECT_EQ(take_install_pending_add(install.c_str()), c.copied) << c.value;
    char value[64];
    ini_read_string("Main", "PendingAdd", "<absent>", value, sizeof value);
    EXPECT_STREQ(value, c.copied ? c.value : "<absent>") << c.value;
    platform_ini_read_string(install.c_str(), "Main", "PendingAdd", "<absent>", value, sizeof value);
    EXPECT_STREQ(value, "<absent>") << "the key always leaves install.ini";
    // Only the one key may be removed; its neighbour in the same section has to stay.
    EXPECT_EQ(platform_ini_read_int(install.c_str(), "Main", "Other", 0), 1);
  }
  EXPECT_FALSE(take_install_pending_add("no-such-folder\\install.ini"));
}

// ---- Tray and caption ----------------------------------------------------------------------

TEST(TrayRulesTest, IconFollowsUnreadBlinkAndConnection) {
  // Unread messages in the blink phase come before everything else, even when offline. While
  // connecting, the icon changes every 500 ms between 0 and the status: tick / 500 is 0 at 499 and
  // 1 at 500. The last two cases lie above the signed 32-bit range: 4294967000 / 500 = 8589934 is
  // even and gives 0, one tick less gives an odd number and so 7.
  struct Case {
    TrayConnection connection;
    int status, unread;
    bool blink;
    uint32_t tick;
    int icon;
  } cases[] = {
      {TRAY_SIGNED_IN, 2, 0, true, 0, 2},
      {TRAY_SIGNED_IN, 2, 3, true, 0, TRAY_ICON_MESSAGE},
      {TRAY_SIGNED_IN, 2, 3, false, 0, 2},
      {TRAY_OFFLINE, 7, 3, true, 0, TRAY_ICON_MESSAGE},
      {TRAY_OFFLINE, 7, 0, false, 0, 7},
      {TRAY_CONNECTING, 7, 0, false, 0, 0},
      {TRAY_CONNECTING, 7, 0, false, 499, 0},
      {TRAY_CONNECTING, 7, 0, false, 500, 7},
      {TRAY_CONNECTING, 7, 0, false, 1000, 0},
      {TRAY_CONNECTING, 7, 0, false, 4294967000u, 0},
      {TRAY_CONNECTING, 7, 0, false, 4294966999u, 7},
  };
  for (const Case& c : cases) {
    // Filled by position: uin, connection, status, status text, unread count, blink phase,
    // notification count and tick. The fields have to keep this order, as several are ints and a
    // swap would compile without complaint.
    TrayFacts facts = {123, c.connection, c.status, "Away", c.unread, c.blink, 0, c.tick};
    EXPECT_EQ(tray_icon_choice(&facts), c.icon) << c.connection << " " << c.unread << " " << c.tick;
  }
}

// Without a uin only the unread count may follow the name, so the five notifications in the second
// case do not appear. The status text is used only when signed in; connecting and offline have
// words of their own. A count of zero is left out together with its label.
TEST(TrayRulesTest, TooltipTexts) {
  struct Case {
    int32_t uin;
    TrayConnection connection;
    int unread, notifications;
    const char* tip;
  } cases[] = {
      {0, TRAY_OFFLINE, 0, 0, "Zorvi"},
      {0, TRAY_OFFLINE, 2, 5, "Zorvi · new: 2"},
      {123, TRAY_SIGNED_IN, 0, 0, "Zorvi 123 - Online"},
      {123, TRAY_CONNECTING, 0, 0, "Zorvi 123 - Connecting..."},
      {123, TRAY_OFFLINE, 0, 0, "Zorvi 123 - Offline"},
      {123, TRAY_SIGNED_IN, 4, 0, "Zorvi 123 - Online · new: 4"},
      {123, TRAY_SIGNED_IN, 0, 7, "Zorvi 123 - Online · notifications: 7"},
      {123, TRAY_SIGNED_IN, 1, 2, "Zorvi 123 - Online · new: 1 · notifications: 2"},
  };
  // The words come from the global language flag, so it is set before the first tooltip and not
  // left to whichever test ran earlier.
  english = true;
  for (const Case& c : cases) {
    TrayFacts facts = {c.uin, c.connection, 0, "Online", c.unread, false, c.notifications, 0};
    char tip[TRAY_TIP_SIZE];
    tray_tooltip(&facts, tip, sizeof tip);
    EXPECT_STREQ(tip, c.tip);
  }
  english = false;
  // The status text is empty here, which shows that the connecting text does not need it. The
  // unread label has to change language too.
  TrayFacts connecting = {123, TRAY_CONNECTING, 0, "", 2, false, 0, 0};
  char tip[TRAY_TIP_SIZE];
  tray_tooltip(&connecting, tip, sizeof tip);
  EXPECT_STREQ(tip, "Zorvi 123 - Подключение... · новых: 2");
  english = true;
}

// The buffer holds 200 bytes, so the 63 is the tooltip's own limit. The fixed start "Zorvi
// 1234567890 - " takes 19 characters, which leaves 44 for the status text, and the two counts
// after it no longer fit.
TEST(TrayRulesTest, TooltipIsCutTo63Characters) {
  std::string long_name(100, 'n');
  TrayFacts facts = {1234567890, TRAY_SIGNED_IN, 0, long_name.c_str(), 99, false, 99, 0};
  char tip[200];
  tray_tooltip(&facts, tip, sizeof tip);
  EXPECT_EQ(text_length(tip), 63);
  EXPECT_EQ(std::string(tip).substr(0, 19), "Zorvi 1234567890 - ");
}

TEST(TrayRulesTest, CaptionAndItsIcon) {
  char title[128];
  // With a uin of 0 the nick is not shown, even if one is given. An empty nick with a uin keeps
  // the separator, as the title below ending in a dash and a space shows.
  main_window_title(0, u8"Ник", title, sizeof title);
  EXPECT_STREQ(title, "Zorvi");
  main_window_title(555, u8"Ник", title, sizeof title);
  EXPECT_STREQ(title, "Zorvi - Ник");
  main_window_title(555, "", title, sizeof title);
  EXPECT_STREQ(title, "Zorvi - ");
  // The caption shows the status only when signed in; any other state gives 7, even for status 0.
  // Unlike the tray icon, it does not alternate while connecting.
  EXPECT_EQ(main_window_icon_choice(TRAY_SIGNED_IN, 4), 4);
  EXPECT_EQ(main_window_icon_choice(TRAY_CONNECTING, 4), 7);
  EXPECT_EQ(main_window_icon_choice(TRAY_OFFLINE, 0), 7);
}

// ---- Sounds ---------------------------------------------------------------------------------

class SoundRulesTest : public ::testing::Test {
 protected:
  // The record of past starts is kept between calls, so without the reset a sound played in one
  // test could be refused in the next. The driven clock stands still until clock_advance moves it,
  // which makes the millisecond limits exact.
  void SetUp() override {
    settings_defaults(&settings);
    reset_sound_gate();
    clock_drive(1000000, 1700000000);
  }
  // Hands the clock back, so tests outside this fixture do not run on a clock that stands still.
  void TearDown() override { clock_release(); }
};

// The first argument is the sound and the second the user's status. Sound 0 starts at 0, is
// refused at 299 and starts again at 300. At 400 it is refused once more, as only 100 ms have
// passed since the start at 300.
TEST_F(SoundRulesTest, TheSameSoundWithin300msPlaysOnce) {
  EXPECT_TRUE(sound_may_play(0, 0));
  clock_advance(299);
  EXPECT_FALSE(sound_may_play(0, 0));
  EXPECT_TRUE(sound_may_play(2, 0)) << "other sounds have their own debounce";
  clock_advance(1);
  EXPECT_TRUE(sound_may_play(0, 0));
  clock_advance(100);
  EXPECT_FALSE(sound_may_play(0, 0)) << "measured from the last start, not the first";
}

TEST_F(SoundRulesTest, DebounceHoldsAcrossTheTickWrap) {
  clock_drive(0xFFFFFF00u, 1700000000);
  EXPECT_TRUE(sound_may_play(5, 0));
  clock_advance(200);  // wraps past zero
  EXPECT_FALSE(sound_may_play(5, 0));
  // The tick began 256 below the wrap, so these 100 ms, 300 in all, bring it to 44. Unsigned
  // subtraction of the start still gives 300, whereas comparing the two ticks directly would put
  // the present before the start.
  clock_advance(100);
  EXPECT_TRUE(sound_may_play(5, 0));
}

TEST_F(SoundRulesTest, DoNotDisturbLetsOnlyTheWakeUpThrough) {
  for (int index = 0; index < SOUND_COUNT; index++) {
    if (index == 1) continue;  // off by default
    // The two fives have nothing to do with each other: the argument is the do-not-disturb status,
    // the index is the buzz sound.
    EXPECT_EQ(sound_may_play(index, 5), index == 5) << index;
  }
  for (int index = 0; index < SOUND_COUNT; index++) {
    // Sound 5 has just started in the loop above and the clock has not moved, so its debounce
    // would refuse it here. The others were refused there, which leaves no start behind, and may
    // play at once.
    if (index == 1 || index == 5) continue;
    EXPECT_TRUE(sound_may_play(index, 4)) << "occupied is not do-not-disturb: " << index;
  }
}

TEST_F(SoundRulesTest, SwitchesAndIndexes) {
  EXPECT_FALSE(sound_may_play(1, 0)) << "the sent-message sound is off by default";
  settings.sound_on[1] = 1;
  EXPECT_TRUE(sound_may_play(1, 0));
  settings.sound_on[7] = 0;
  EXPECT_FALSE(sound_may_play(7, 0));
  // The main switch overrides the separate ones: sound 0 is still on by itself and is refused all
  // the same.
  settings.sound_enabled = 0;
  EXPECT_FALSE(sound_may_play(0, 0));
  settings.sound_enabled = 1;
  // Valid indexes run from 0 to 7. Both neighbours have to be refused before they are used to look
  // into sound_on.
  EXPECT_FALSE(sound_may_play(8, 0));
  EXPECT_FALSE(sound_may_play(-1, 0));
  EXPECT_TRUE(sound_may_play(0, 0)) << "a refused start is not remembered";
}

TEST(SoundFilesTest, NamesAndCustomPath) {
  // The order has to match the indexes of sound_on, where 1 is the sent-message sound and 5 the
  // buzz. A name in the wrong place would play another event's file.
  const char* names[] = {"msg_in", "msg_out", "online", "offline", "auth", "buzz", "mail", "error"};
  for (int i = 0; i < SOUND_COUNT; i++) EXPECT_STREQ(sound_file_name(i), names[i]);
  EXPECT_EQ(sound_file_name(8), nullptr);
  // custom_sound_path is not told the size of its destination, so the buffer is given the full
  // MAX_PATH_TEXT.
  char path[MAX_PATH_TEXT];
  custom_sound_path("C:\\Zorvi", 5, path);
  EXPECT_STREQ(path, "C:\\Zorvi\\Sounds\\buzz.wav");
}

}  // namespace
