/*
 * Drives the roster code with raw protocol lines and checks the contact records, the visible rows
 * and the requests sent back. Lines go straight into dispatch_line, so a record has changed by the
 * time the call returns. A reload is a tagged exchange: begin_roster_reload sends ROSTER, the data
 * lines repeat its tag, and a closing OK puts the new list in place. Roster, settings and captured
 * output are globals shared with the code under test, so the order of clearing, sending and
 * reading matters. Rows are rebuilt lazily after status changes, which is why tests read them
 * through rows().
 */
#include <string>
#include <vector>

#include "contacts/roster.h"
#include "protocol/commands.h"
#include "protocol/dispatcher.h"
#include "unit/chat/messaging_fixture.h"

namespace {

void server(const std::string& line) { dispatch_line(line.data(), static_cast<int>(line.size())); }

// The tag is the field between the first and second tab: "HIST\t7\t555" gives "7". Without a
// second tab the computed length is huge and substr cuts it at the end of the line, so a line that
// ends with its tag works too.
std::string tag_of(const std::string& line) {
  size_t a = line.find('\t') + 1;
  return line.substr(a, line.find('\t', a) - a);
}

// "g<id>" for a header, the UIN for a contact, space separated.
std::string rows() {
  // Status lines can leave the rows stale; reading roster.rows without this call could show the
  // order from before them.
  ensure_rows();
  std::string out;
  for (int i = 0; i < roster.row_count; ++i) {
    if (i) out += " ";
    out += roster.rows[i].kind == 0 ? "g" + std::to_string(roster.rows[i].value) : std::to_string(roster.rows[i].value);
  }
  return out;
}

// Adds a complete, successful reload to the messaging fixture. Tests that need an ERR or a dropped
// connection start the reload and send the lines themselves.
class RosterTest : public MessagingTest {
 protected:
  std::string tag;
  // Starts a reload and answers it with the given data lines (without the
  // tag), then OK.
  void load(const std::vector<std::string>& lines, int32_t reason = RosterReload) {
    // A ROSTER request left over from an earlier load would otherwise be counted too, and the size
    // check below would fail.
    captured().lines.clear();
    begin_roster_reload(reason);
    std::vector<std::string> roster_lines = sent_with("ROSTER");
    // A failed ASSERT returns from load() but not from the test that called it, which then carries
    // on with the roster it had.
    ASSERT_EQ(roster_lines.size(), 1u);
    tag = tag_of(roster_lines[0]);
    for (const std::string& l : lines) {
      // The tag goes in after the command word: "CONTACT\t301\t0" is sent as
      // "CONTACT\t<tag>\t301\t0". The second substr starts at the tab itself, so the separator is
      // kept. A line without a tab would break this, because cut would be npos.
      size_t cut = l.find('\t');
      server(l.substr(0, cut) + "\t" + tag + l.substr(cut));
    }
    server("OK\t" + tag);
  }
};

// ---- Status tables ----------------------------------------------------------------

TEST(StatusTable, WordsCodesNamesAndRanks) {
  struct Case {
    const char* word;
    int code;
    const char* name;
    int rank;
  };
  const Case cases[] = {
      {"online", 0, "Online", 1}, {"ffc", 1, "Free for chat", 0},   {"away", 2, "Away", 3},
      {"na", 3, "N/A", 4},        {"occupied", 4, "Occupied", 2},    {"dnd", 5, "Do not disturb", 2},
      {"invisible", 6, "Invisible", 1}, {"offline", 7, "Offline", 9},
  };
  english = true;
  for (const Case& c : cases) {
    EXPECT_EQ(status_code(c.word), c.code) << c.word;
    EXPECT_STREQ(status_word(c.code), c.word);
    EXPECT_STREQ(status_display_name(c.code), c.name);
    EXPECT_EQ(status_rank(c.code), c.rank);
  }
  // An unknown word falls back to 0, the code of "online". "OFFLINE" giving 0 and not 7 shows that
  // the match is case sensitive.
  for (const char* unknown : {"Online", "OFFLINE", "busy", ""}) EXPECT_EQ(status_code(unknown), 0) << unknown;
  // Codes outside the table go the other way from unknown words: they count as offline, with the
  // last rank, 9.
  EXPECT_STREQ(status_word(8), "offline");
  EXPECT_STREQ(status_display_name(12), "Offline");
  EXPECT_EQ(status_rank(99), 9);
}

// ---- CONTACT lines ------------------------------------------------------------------------

TEST_F(RosterTest, ContactLinesFillTheRecordWithDefaultsForMissingFields) {
  // Without a tag the first field is the UIN, followed by group, alias, nick, status and status
  // text. The avatar hash, auth and lists fields are left out here, so auth must become "ok" and
  // lists empty.
  server(std::string("CONTACT\t300\t4\t") + u8"Алиса" + "\tally\taway\tat lunch");
  Contact* c = find_contact(300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->membership, InList);
  EXPECT_EQ(c->group_id, 4);
  EXPECT_STREQ(c->alias, u8"Алиса");
  EXPECT_STREQ(c->status_text, "at lunch");
  EXPECT_EQ(c->status, StatusAway);
  EXPECT_STREQ(c->auth, "ok");
  EXPECT_STREQ(c->lists, "");
  EXPECT_EQ(c->online_since, StartTick);
  // Set by hand so that the next line has something to reset: a changed hash has to allow a new
  // avatar request, or the new picture would not be fetched.
  c->avatar_requested = true;
  // Group -5 is not stored as an ordinary group but turns the membership into ListHidden. The
  // empty alias replaces the old one, so display_name falls through to the nick.
  server("CONTACT\t300\t-5\t\tally\toffline\t\tH1\twait\tvi");
  EXPECT_EQ(c->membership, ListHidden);
  EXPECT_STREQ(c->avatar_hash, "H1");
  EXPECT_FALSE(c->avatar_requested);
  EXPECT_STREQ(c->auth, "wait");
  EXPECT_STREQ(c->lists, "vi");
  EXPECT_STREQ(display_name(c), "ally");
  // UINs of zero or below must not create a record; the count stays at the one contact made above.
  server("CONTACT\t0\t4\t\tzero\tonline\t");
  server("CONTACT\t-7\t4\t\tneg\tonline\t");
  EXPECT_EQ(roster.contact_count, 1);
}

TEST_F(RosterTest, DisplayNameFallsBackToNickThenUin) {
  Contact* c = get_or_create_contact(4242);
  EXPECT_STREQ(display_name(c), "4242");
  text_copy(c->nick, "nick", sizeof c->nick);
  EXPECT_STREQ(display_name(c), "nick");
  text_copy(c->alias, "alias", sizeof c->alias);
  EXPECT_STREQ(display_name(c), "alias");
}

// ---- Reload --------------------------------------------------------------------------------

TEST_F(RosterTest, AReloadReplacesGroupsAndDropsWhatTheAnswerNoLongerNames) {
  load({"GROUP\t0\tGeneral\t0", "GROUP\t5\tWork\t1", "CONTACT\t301\t0\t\ta\tonline\t",
        "CONTACT\t302\t5\t\tb\tonline\t", "CONTACT\t303\t5\t\tc\tonline\t"});
  EXPECT_EQ(rows(), "g0 301 g5 302 303");
  get_conversation(303);  // someone we talk to stays, out of the list
  // This answer leaves out 302, 303 and group 5. 302 has nothing else holding it and is deleted,
  // while 303 has a conversation and keeps its record, shown under the header with id -100.
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t0\t\ta\tonline\t"});
  EXPECT_EQ(find_contact(302), nullptr);
  ASSERT_NE(find_contact(303), nullptr);
  EXPECT_EQ(find_contact(303)->membership, NotInList);
  EXPECT_EQ(rows(), "g0 301 g-100 303");
  EXPECT_EQ(roster.group_count, 1);
}

TEST_F(RosterTest, TheListStaysUntilTheReloadsOkAndAnErrLeavesItAsItWas) {
  load({"GROUP\t0\tGeneral\t0", "GROUP\t5\tWork\t1", "CONTACT\t301\t0\t\ta\tonline\t",
        "CONTACT\t302\t5\t\tb\tonline\t"});
  captured().lines.clear();
  begin_roster_reload(RosterReload);
  std::string t = tag_of(sent_with("ROSTER")[0]);
  // Data lines of an unfinished reload must be held apart from the live list. If they were applied
  // at once, group 9 would show up in the count below and 301 would already have moved.
  server("GROUP\t" + t + "\t9\tNew\t0");
  server("CONTACT\t" + t + "\t301\t9\t\ta\tonline\t");
  rebuild_rows();  // a status line in between repaints from the old list
  EXPECT_EQ(roster.group_count, 2);
  EXPECT_NE(find_group(5), nullptr);
  // The ERR throws away what was collected. 302 was not named before it, but without an OK that
  // does not mean it was removed. The reloading flag has to drop as well, since this reload is
  // over.
  server("ERR\t" + t + "\t500\tbusy");
  EXPECT_EQ(roster.group_count, 2);
  EXPECT_NE(find_contact(302), nullptr);
  EXPECT_EQ(find_contact(302)->membership, InList);
  EXPECT_FALSE(roster.reloading);
}

TEST_F(RosterTest, GroupsKeepServerOrderStablyAndReadTheirCollapsedState) {
  settings.show_empty_groups = 0;
  // The collapsed flag lives in the ini file under the own UIN and the group id, and is read while
  // the groups are loaded, so it has to be written before load().
  ini_write_int("Groups", "g100_7", 1);
  load({"GROUP\t3\tC\t2", "GROUP\t7\tA\t1", "GROUP\t8\tB\t1", "GROUP\t0\tGeneral\t0",
        "CONTACT\t301\t7\t\ta\tonline\t", "CONTACT\t302\t8\t\tb\tonline\t"});
  std::vector<int> ids;
  for (int i = 0; i < roster.group_count; ++i) ids.push_back(roster.groups[i]->id);
  // Sorted by the last field of the GROUP line. Groups 7 and 8 both have position 1 and keep the
  // order they arrived in, which an unstable sort would not guarantee.
  EXPECT_EQ(ids, (std::vector<int>{0, 7, 8, 3}));
  EXPECT_EQ(find_group(7)->collapsed, 1);
  // General has no contacts here either, yet its header stays when empty groups are hidden.
  EXPECT_EQ(rows(), "g0 g7 g8 302");  // collapsed: header only; empty 3 hidden
}

TEST_F(RosterTest, ContactDataLinesOfOtherRequestsAreIgnored) {
  captured().lines.clear();
  request_history(555, 0, 20);
  std::string t = tag_of(sent_with("HIST")[0]);
  // The tag is valid but belongs to a HIST request. Routing goes by the kind of the pending
  // request, so a contact line under it must not reach the roster.
  server("CONTACT\t" + t + "\t301\t0\t\tintruder\tonline\t");
  EXPECT_EQ(find_contact(301), nullptr);
  apply_roster_contact_line(nullptr, 0, KIND_HIST);
  EXPECT_EQ(roster.contact_count, 0);
}

TEST_F(RosterTest, ContactDelKeepsSomeoneWithAConversationOutOfTheList) {
  listed(301, "a");
  listed(302, "b");
  get_conversation(301);
  // CONTACTDEL comes without a tag. The record of 301 survives because a conversation exists for
  // it; 302 has none and is deleted.
  server("CONTACTDEL\t301");
  server("CONTACTDEL\t302");
  ASSERT_NE(find_contact(301), nullptr);
  EXPECT_EQ(find_contact(301)->membership, NotInList);
  EXPECT_EQ(find_contact(302), nullptr);
}

TEST_F(RosterTest, AnAnswerCutOffWithItsConnectionDoesNotCountForTheNextSession) {
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t0\t\ta\tonline\t", "CONTACT\t302\t0\t\tb\tonline\t"});
  captured().lines.clear();
  begin_roster_reload(RosterReload);
  // This names 302 in a reload that gets no OK. If that mark outlived the connection, the next
  // load would take 302 as present and keep it.
  server("CONTACT\t" + tag_of(sent_with("ROSTER")[0]) + "\t302\t0\t\tb\tonline\t");
  // The connection drops here; the next session loads a list without 302.
  session.state = Handshake;
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t0\t\ta\tonline\t"}, RosterFirstLoad);
  EXPECT_EQ(find_contact(302), nullptr);
  EXPECT_EQ(rows(), "g0 301");
}

TEST_F(RosterTest, ProfileAnswersNameStrangersAndFillEmptyNicks) {
  Contact* stranger = get_or_create_contact(400);
  text_copy(stranger->nick, "old", sizeof stranger->nick);
  Contact* friend_ = listed(301, "mine");
  Contact* nameless = listed(302, "");
  char* fields[] = {const_cast<char*>("nick=Stranger"), const_cast<char*>("avatar=A1"), const_cast<char*>("city=X")};
  // The same answer meets three cases: a stranger's nick is replaced, a listed contact's nick is
  // kept, and an empty one is filled in. The avatar hash is taken in each case, hence three AVATAR
  // requests below.
  for (Contact* c : {stranger, friend_, nameless}) apply_profile_info(c->uin, fields, 3);
  EXPECT_STREQ(stranger->nick, "Stranger");
  EXPECT_STREQ(friend_->nick, "mine");
  EXPECT_STREQ(nameless->nick, "Stranger");
  EXPECT_STREQ(friend_->avatar_hash, "A1");
  EXPECT_TRUE(friend_->avatar_requested);  // no cached picture: asked for
  EXPECT_EQ(sent_with("AVATAR").size(), 3u);
}

// ---- STATUS -------------------------------------------------------------------------------------

TEST_F(RosterTest, StatusChangesAreQuietFor8sAfterReadyThenAnnounced) {
  english = true;
  settings.popup_online = 1;
  listed(301, "Bob", "offline");
  // The clock has not moved since the fixture started, so this falls into the quiet period: the
  // status changes without sound or toast.
  server("STATUS\t301\tonline");
  EXPECT_EQ(sound_double.count, 0);
  EXPECT_EQ(toast_double.count, 0);
  // Back to offline, because what gets announced is the step from offline to some online status.
  server("STATUS\t301\toffline");
  // One millisecond past the 8000 of the quiet period.
  clock_advance(8001);
  server("STATUS\t301\tffc\tready");
  EXPECT_EQ(sounds_played(SoundOnline), 1);
  ASSERT_EQ(toast_double.count, 1);
  EXPECT_STREQ(toast_double.last.title, "Bob is online");
  EXPECT_STREQ(toast_double.last.text, "Free for chat");
  EXPECT_EQ(toast_double.last.kind, ToastContact);
  EXPECT_EQ(toast_double.last.key, 301);
  EXPECT_EQ(toast_double.last.icon, 1);
  EXPECT_STREQ(find_contact(301)->status_text, "ready");
  EXPECT_EQ(find_contact(301)->online_since, StartTick + 8001);
  server("STATUS\t301\taway");  // online to online: nothing
  // Going offline plays its own sound and also clears the status text, so "ready" does not linger.
  server("STATUS\t301\toffline");
  EXPECT_EQ(sounds_played(SoundOffline), 1);
  EXPECT_STREQ(find_contact(301)->status_text, "");
}

TEST_F(RosterTest, ABurstOfStatusLinesCostsOneRebuildAndTheRowsFollowIt) {
  settings.sort_by_status = 1;
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t0\t\ta\toffline\t", "CONTACT\t302\t0\t\tb\toffline\t",
        "CONTACT\t303\t0\t\tc\toffline\t"});
  // A rebuild updates the scroll bar once, so the difference from this number counts the rebuilds.
  int scrolls = contact_list_double.scroll_updates;
  server("STATUS\t303\tffc");
  server("STATUS\t302\tonline");
  EXPECT_TRUE(roster.rows_stale);
  EXPECT_EQ(contact_list_double.scroll_updates, scrolls);  // nothing rebuilt yet
  // rows() triggers the single rebuild for both lines. By rank, ffc (0) comes before online (1)
  // and offline (9), so the order is 303 302 301.
  EXPECT_EQ(rows(), "g0 303 302 301");
  EXPECT_EQ(contact_list_double.scroll_updates, scrolls + 1);
  EXPECT_FALSE(roster.rows_stale);
}

TEST_F(RosterTest, StatusOfStrangersIsSilentAndOfUnknownUinsIgnored) {
  // Leaves the quiet period behind, so the silence below is due to the contact being a stranger
  // and not to the clock.
  clock_advance(9000);
  get_or_create_contact(400);  // someone who wrote: not in the list
  server("STATUS\t400\tonline");
  EXPECT_EQ(find_contact(400)->status, StatusOnline);
  EXPECT_EQ(sound_double.count, 0);
  server("STATUS\t401\tonline");
  EXPECT_EQ(find_contact(401), nullptr);
  server("STATUS\t400");  // too short
  EXPECT_EQ(find_contact(400)->status, StatusOnline);
}

// ---- Sorting and rows ------------------------------------------------------------------------

TEST_F(RosterTest, SortOrdersSpecialUinsStatusesAndFoldedNames) {
  struct Case {
    const char* name;
    bool by_status;
    std::vector<std::pair<const char*, const char*>> contacts;  // (nick, status) as UINs 301, 302...
    const char* order;
  };
  // Offline contacts sink even when sorting by name. Statuses of equal rank fall back to the name,
  // and equal folded names keep roster order. In the Cyrillic case plain lower-case code points
  // would not do: ё (U+0451) lies after я (U+044F), but ёж has to come before яша.
  const Case cases[] = {
      {"names, offline last", false, {{"b", "offline"}, {"c", "away"}, {"a", "online"}}, "303 302 301"},
      {"ffc above online", true, {{"a", "online"}, {"b", "ffc"}}, "302 301"},
      {"occupied and dnd tie", true, {{"b", "dnd"}, {"a", "occupied"}}, "302 301"},
      {"invisible ties online", true, {{"b", "invisible"}, {"a", "online"}}, "302 301"},
      {"latin case folds, ties keep roster order", false, {{"Bob", "online"}, {"bob", "online"}, {"BOB", "online"}},
       "301 302 303"},
      {"cyrillic case folds", false, {{u8"ЯША", "online"}, {u8"ёж", "online"}, {u8"Ёж", "online"}, {u8"яша", "online"}},
       "302 303 301 304"},
      {"a prefix goes first", false, {{"anna", "online"}, {"ann", "online"}}, "302 301"},
  };
  for (const Case& c : cases) {
    // The cases reuse UINs from 301 up, so contacts of the previous case must be gone first.
    reset_roster();
    settings.sort_by_status = c.by_status;
    std::vector<std::string> lines = {"GROUP\t0\tGeneral\t0"};
    int uin = 301;
    for (auto [nick, status] : c.contacts)
      lines.push_back("CONTACT\t" + std::to_string(uin++) + "\t0\t\t" + nick + "\t" + status + "\t");
    load(lines);
    EXPECT_EQ(rows(), std::string("g0 ") + c.order) << c.name;
  }
}

TEST_F(RosterTest, TheChatAndTheServiceAccountSortFirst) {
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t0\t\taaa\tffc\t", "CONTACT\t1\t0\t\tzorvi\toffline\t",
        "CONTACT\t2\t0\t\tchat\toffline\t"});
  // UIN 2 and then UIN 1 come before an online contact although both are offline. Their icons
  // differ while their status is the same, so status_icon has to look at the UIN.
  EXPECT_EQ(rows(), "g0 2 1 301");
  EXPECT_EQ(status_icon(find_contact(1)), 11);
  EXPECT_EQ(status_icon(find_contact(2)), 15);
}

TEST_F(RosterTest, HideOfflineEmptyGroupsAndTheNotInListHeader) {
  std::vector<std::string> lines = {"GROUP\t0\tGeneral\t0", "GROUP\t5\tWork\t1", "GROUP\t6\tEmpty\t2",
                                    "CONTACT\t301\t5\t\ta\toffline\t", "CONTACT\t302\t5\t\tb\toffline\t",
                                    "CONTACT\t1\t0\t\tzorvi\toffline\t"};
  load(lines);
  get_or_create_contact(400)->status = StatusOnline;  // wrote to us
  settings.hide_offline = 1;
  settings.show_empty_groups = 0;
  // Writing to settings runs no roster code, so the rows have to be rebuilt by hand.
  rebuild_rows();
  // Group 5 keeps its header because its two offline members still count, while group 6 really is
  // empty and goes. UIN 1 stays visible although it is offline.
  EXPECT_EQ(rows(), "g0 1 g5 g-100 400");  // Work's members counted, not shown
  // An unread message keeps an offline contact visible despite hide_offline.
  find_contact(302)->unread = 1;
  settings.show_empty_groups = 1;
  rebuild_rows();
  EXPECT_EQ(rows(), "g0 1 g5 302 g6 g-100 400");
  // Headers are not counted: the contact rows are 1, 302 and 400.
  EXPECT_EQ(contact_row_count(), 3);
}

TEST_F(RosterTest, HiddenEntriesIgnoredContactsAndTheFilter) {
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t-5\t\tvisible-list\tonline\t", "CONTACT\t302\t0\t\tspammer\tonline\t\t\t\tg",
        "CONTACT\t303\t0\t\tSpamton\tonline\t"});
  EXPECT_EQ(rows(), "g0 303");
  // A filter gives rows without headers and ignores case. It can bring up the ListHidden 301, but
  // not 302, whose "g" in the lists field marks it as ignored.
  set_filter("SPAM");
  EXPECT_EQ(rows(), "303");
  set_filter("visible");
  EXPECT_EQ(rows(), "301");
  set_filter("30");  // the UIN matches too
  EXPECT_EQ(rows(), "303 301");
  // Longer input is cut to 63 characters instead of running over the filter buffer.
  set_filter(std::string(80, 'x').c_str());
  EXPECT_EQ(text_length(roster.filter), 63);
}

TEST_F(RosterTest, RowAtMapsViewCoordinatesAndRebuildDropsStaleSelections) {
  load({"GROUP\t0\tGeneral\t0", "CONTACT\t301\t0\t\ta\tonline\t", "CONTACT\t302\t0\t\tb\tonline\t"});
  // Rows are 21 pixels high: 62 / 21 is 2, the last row, and 63 / 21 is 3, past the end. A
  // negative y needs its own check, because -1 / 21 rounds to 0 in C++ and would hit the first
  // row.
  EXPECT_EQ(row_at(0), 0);
  EXPECT_EQ(row_at(21), 1);
  EXPECT_EQ(row_at(62), 2);
  EXPECT_EQ(row_at(63), -1);
  EXPECT_EQ(row_at(-1), -1);
  // Row 2 is contact 302, which is about to be deleted, and row 1 is 301, which stays. A selection
  // kept at 2 would point past the end of the shortened rows.
  roster.selected = 2;
  roster.hovered = 1;
  server("CONTACTDEL\t302");
  EXPECT_EQ(roster.selected, -1);
  EXPECT_EQ(roster.hovered, 1);
  EXPECT_GE(contact_list_double.repaints, 1);
}

// ---- Avatars ----------------------------------------------------------------------------------

TEST(AvatarCache, OnlyPlainShortHashesNameAFile) {
  // The hash becomes part of a file name, so it may hold ASCII letters and digits, 1 to 15 of
  // them. Dots, slashes and spaces are refused.
  const std::pair<const char*, bool> cases[] = {
      {"abc123XYZ", true}, {"a", true},        {"123456789012345", true}, {"1234567890123456", false},
      {"", false},         {"..\\x", false},   {"a/b", false},            {"a b", false},
      {"a.img", false},    {u8"хэш", false},
  };
  for (auto [hash, ok] : cases) EXPECT_EQ(avatar_hash_cacheable(hash), ok) << hash;
}

TEST_F(RosterTest, AnAvatarAnswerIsCachedAndACachedFileNeedsNoRequest) {
  Contact* c = listed(301, "pic");
  text_copy(c->avatar_hash, "H77", sizeof c->avatar_hash);
  get_conversation(301);
  captured().lines.clear();
  load_contact_avatar(c);
  // The second call finds the request already made for this hash and must not send another.
  load_contact_avatar(c);
  std::vector<std::string> asked = sent_with("AVATAR");
  ASSERT_EQ(asked.size(), 1u);  // asked once per hash
  // "GIF89a" and a few bytes, in Base64.
  server("OK\t" + tag_of(asked[0]) + "\tH77\timage/gif\tR0lGODlhAQABAAAAACw=");
  std::string cached = read_file_text(folder + "/avatars/301_H77.img");
  EXPECT_EQ(cached.substr(0, 6), "GIF89a");
  EXPECT_STREQ(c->avatar_loaded, "H77");

  Contact* d = listed(302, "other");
  text_copy(d->avatar_hash, "H77", sizeof d->avatar_hash);
  // Cache files are named by UIN and hash, so the file saved for 301 does not serve 302 even
  // though the hash is the same.
  write_file((folder + "/avatars/302_H77.img").c_str(), "GIF89a....", 10, false);
  captured().lines.clear();
  load_contact_avatar(d);
  EXPECT_TRUE(sent_with("AVATAR").empty());
  EXPECT_STREQ(d->avatar_loaded, "H77");
}

TEST_F(RosterTest, AnAvatarWithAnUnsafeHashIsNotCachedAndGarbageChangesNothing) {
  listed(301, "pic");
  on_avatar_reply(301, "..\\..\\evil", "R0lGODlhAQABAAAAACw=");
  EXPECT_FALSE(file_exists((folder + "/avatars").c_str()) && file_exists((folder + "/evil").c_str()));
  EXPECT_STREQ(find_contact(301)->avatar_loaded, "..\\..\\evil");  // shown, not cached
  // Valid Base64, but the decoded bytes are not an image, so no file may be written for H1.
  on_avatar_reply(301, "H1", "bm90IGEgcGljdHVyZQ==");  // "not a picture"
  EXPECT_FALSE(file_exists((folder + "/avatars/301_H1.img").c_str()));
}

}  // namespace
