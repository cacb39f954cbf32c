/*
 * Checks the contact list view in two layers. The first is pure arithmetic on rows and pixels:
 * scrolling, wheel, keyboard steps, row keys and the drag threshold, with no roster involved. The
 * second loads a small roster through protocol lines and then drops contacts, renames, deletes and
 * collapses groups, looking at the requests sent, the pending entries and the rows. A drop changes
 * the local list at once, whereas renaming or deleting a group waits for the server, and a reload
 * brings the list back in line with it.
 */
#include <string>
#include <vector>

#include "contacts/contact_list_layout.h"
#include "contacts/roster.h"
#include "protocol/dispatcher.h"
#include "protocol/pending.h"
#include "unit/chat/messaging_fixture.h"

namespace {

void server(const std::string& line) { dispatch_line(line.data(), static_cast<int>(line.size())); }

std::string tag_of(const std::string& line) {
  size_t a = line.find('\t') + 1;
  return line.substr(a, line.find('\t', a) - a);
}

// Words must be separated by single spaces, since an empty word would make stoi throw. After the
// last word at becomes size + 1, which ends the loop.
std::vector<ListRow> make_rows(const std::string& spec) {
  // "g5" a header, a number a contact.
  std::vector<ListRow> rows;
  size_t at = 0;
  while (at < spec.size()) {
    size_t end = spec.find(' ', at);
    if (end == std::string::npos) end = spec.size();
    std::string word = spec.substr(at, end - at);
    if (word[0] == 'g') rows.push_back(ListRow{0, std::stoi(word.substr(1))});
    else rows.push_back(ListRow{1, std::stoi(word)});
    at = end + 1;
  }
  return rows;
}

// ---- Pure arithmetic --------------------------------------------------------------------

TEST(ListScrollRange, ClampsTheOffsetToTheRows) {
  // Rows are 21 pixels high, so ten rows make 210 and the largest offset is 210 - 100 = 110. max
  // is the last pixel of the content, 209, not the largest offset. Three rows (63 pixels) fit into
  // 100, so their offset goes back to 0.
  struct Case {
    int rows, height, offset, clamped, max;
  } cases[] = {
      {10, 100, 0, 0, 209},      // 210 pixels of rows
      {10, 100, 110, 110, 209},  // the last row at the bottom
      {10, 100, 500, 110, 209},  // past the end: back to the end
      {3, 100, 40, 0, 62},       // everything fits
      {0, 100, 30, 0, 0},        // empty
      {10, 100, -5, 0, 209},
  };
  for (const Case& c : cases) {
    ListScroll s = list_scroll_range(c.rows, c.height, c.offset);
    EXPECT_EQ(s.offset, c.clamped) << c.rows << "/" << c.offset;
    EXPECT_EQ(s.max, c.max) << c.rows;
    EXPECT_EQ(s.page, c.height);
  }
}

TEST(ListWheel, ThreeRowsPerNotch) {
  // A notch is 120 and moves three rows of 21 pixels: 100 - 63 = 37. The function is not given the
  // row count, so it cannot clamp to the end of the list; list_scroll_range does that. Half a
  // notch rounds to zero in the integer division.
  EXPECT_EQ(list_wheel_offset(100, 120), 37);
  EXPECT_EQ(list_wheel_offset(100, -120), 163);
  EXPECT_EQ(list_wheel_offset(0, -240), 126);
  EXPECT_EQ(list_wheel_offset(50, 60), 50);  // less than a notch does nothing
}

TEST(ListKeyboard, UpAndDownSkipHeadersAndStopAtTheEnds) {
  // The indexes in the cases count headers too: contacts are at 1, 2 and 4, headers at 0, 3 and 5.
  std::vector<ListRow> rows = make_rows("g0 301 302 g5 303 g7");
  int n = static_cast<int>(rows.size());
  struct Case {
    int from, direction, to;
  } cases[] = {
      {1, -1, 1},   // up from the first contact keeps it
      {1, 1, 2},
      {2, 1, 4},    // the header between them is skipped
      {4, -1, 2},
      {4, 1, 4},    // down from the last contact (only a header follows) keeps it
      {-1, 1, 1},   // nothing selected: down picks the first contact
      {-1, -1, -1},
      {0, 1, 1},    // a header row selected (after a rebuild) moves to a contact
  };
  for (const Case& c : cases) EXPECT_EQ(list_step(rows.data(), n, c.from, c.direction), c.to) << c.from;
  // With no contact to land on, the step must end with -1 and not select a header.
  std::vector<ListRow> headers = make_rows("g0 g5");
  EXPECT_EQ(list_step(headers.data(), 2, -1, 1), -1);
}

TEST(ListMarks, RowsAreFoundAgainByWhatTheyShow) {
  std::vector<ListRow> before = make_rows("g0 301 302 g5 303");
  // Indexes change with each rebuild, so a mark is kept as kind and value and looked up again
  // afterwards.
  RowKey selected = row_key(before.data(), 5, 2);  // 302
  RowKey header = row_key(before.data(), 5, 3);    // g5
  // An index outside the rows gives a key of kind -1, which stands for no row and is not found in
  // the lookup at the end.
  EXPECT_EQ(row_key(before.data(), 5, 5).kind, -1);
  EXPECT_EQ(row_key(before.data(), 5, -1).kind, -1);
  // 302 went offline and sank below, group 5 moved up; the group id 5 and
  // the UIN 5 are different rows.
  std::vector<ListRow> after = make_rows("g5 303 5 g0 301 302");
  EXPECT_EQ(find_row_key(after.data(), 6, selected), 5);
  EXPECT_EQ(find_row_key(after.data(), 6, header), 0);
  std::vector<ListRow> gone = make_rows("g0 301");
  EXPECT_EQ(find_row_key(gone.data(), 2, selected), -1);
  EXPECT_EQ(find_row_key(gone.data(), 2, RowKey{-1, 0}), -1);
}

// The distance is compared squared, which avoids a root: (10,10) to (15,11) is 25 + 1 = 26 and
// starts a drag, while (7,6) is 9 + 16 = 25 and does not. Small movements during a click therefore
// stay a click.
TEST(ListDrag, StartsAtASquaredDistanceOf26) {
  EXPECT_FALSE(drag_threshold_reached(10, 10, 10, 10));
  EXPECT_FALSE(drag_threshold_reached(10, 10, 15, 10));  // 25
  EXPECT_TRUE(drag_threshold_reached(10, 10, 15, 11));   // 26
  EXPECT_TRUE(drag_threshold_reached(10, 10, 10, 4));    // 36
  EXPECT_FALSE(drag_threshold_reached(10, 10, 7, 6));    // 25
}

// ---- Against the roster ---------------------------------------------------------------

class ContactListView : public MessagingTest {
 protected:
  // The base SetUp has to run first, since load() needs its session and line capture. Clearing at
  // the end keeps the ROSTER request of this load out of what the tests count.
  void SetUp() override {
    MessagingTest::SetUp();
    english = true;
    load({"GROUP\t0\tGeneral\t0", "GROUP\t5\tWork\t1", "CONTACT\t301\t0\t\tann\tonline\t",
          "CONTACT\t302\t5\t\tbob\toffline\t", "CONTACT\t303\t5\t\tcid\taway\t"});
    captured().lines.clear();
  }
  void load(const std::vector<std::string>& lines) {
    begin_roster_reload(RosterReload);
    // Takes the newest request, because earlier ROSTER lines may still be captured; answering an
    // older tag would not complete this reload.
    std::string tag = tag_of(sent_with("ROSTER").back());
    for (const std::string& l : lines) {
      size_t cut = l.find('\t');
      server(l.substr(0, cut) + "\t" + tag + l.substr(cut));
    }
    server("OK\t" + tag);
  }
};

TEST_F(ContactListView, DropTargetsAndTheirGroups) {
  EXPECT_EQ(drop_group(RowKey{0, 5}), 5);
  EXPECT_EQ(drop_group(RowKey{1, 303}), 5);
  EXPECT_EQ(drop_group(RowKey{1, 999}), NoGroup);  // no such contact
  EXPECT_EQ(drop_group(RowKey{0, NoGroup}), NoGroup);
  EXPECT_EQ(drop_group(RowKey{-1, 0}), NoGroup);
  // The contact still carries group id 5 but is now shown under "Not in list", so the membership
  // has to be checked before the group id.
  find_contact(303)->membership = NotInList;
  EXPECT_EQ(drop_group(RowKey{1, 303}), NoGroup);
}

TEST_F(ContactListView, DropDecisions) {
  const Contact* ann = find_contact(301);
  EXPECT_EQ(drop_action(ann, 5, true), DropMove);
  EXPECT_EQ(drop_action(ann, 0, true), DropNothing);        // its own group
  EXPECT_EQ(drop_action(ann, NoGroup, true), DropNothing);  // "Not in list"
  EXPECT_EQ(drop_action(ann, 77, true), DropNothing);       // a group the list does not have
  EXPECT_EQ(drop_action(nullptr, 5, true), DropNothing);
  // The target is valid, so the missing connection is what stops the move. It gets its own result
  // so that drop_contact can tell the user.
  EXPECT_EQ(drop_action(ann, 5, false), DropOffline);
}

TEST_F(ContactListView, ADropOnAnotherGroupMovesAtOnceAndSendsCmove) {
  ASSERT_EQ(drop_contact(301, 5), DropMove);
  std::vector<std::string> moves = sent_with("CMOVE");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], "CMOVE\t" + tag_of(moves[0]) + "\t301\t5");
  // Already moved although no reply has come, so the list does not wait for the server.
  EXPECT_EQ(find_contact(301)->group_id, 5);
  ensure_rows();
  RowKey ann{1, 301};
  // Finding the contact is not enough: it must also stand below the header of group 5, which shows
  // that the rows were rebuilt after the move.
  int at = find_row_key(roster.rows, roster.row_count, ann);
  ASSERT_GT(at, 0);
  EXPECT_EQ(roster.rows[find_row_key(roster.rows, roster.row_count, RowKey{0, 5})].kind, 0);
  EXPECT_GT(at, find_row_key(roster.rows, roster.row_count, RowKey{0, 5}));
}

TEST_F(ContactListView, ARefusedMoveReloadsTheRoster) {
  ASSERT_EQ(drop_contact(301, 5), DropMove);
  std::string tag = tag_of(sent_with("CMOVE")[0]);
  captured().lines.clear();
  // The move was already applied locally. A refusal is not undone by hand; the whole roster is
  // requested again and the server's answer decides.
  server("ERR\t" + tag + "\t500\tno");
  EXPECT_EQ(sent_with("ROSTER").size(), 1u);
  // The server's list puts the contact back.
  captured().lines.clear();
  load({"GROUP\t0\tGeneral\t0", "GROUP\t5\tWork\t1", "CONTACT\t301\t0\t\tann\tonline\t",
        "CONTACT\t302\t5\t\tbob\toffline\t", "CONTACT\t303\t5\t\tcid\taway\t"});
  EXPECT_EQ(find_contact(301)->group_id, 0);
}

TEST_F(ContactListView, OfflineADropSendsNothingAndSaysSo) {
  session.state = RetryWait;
  int toasts = toast_double.count;
  EXPECT_EQ(drop_contact(301, 5), DropOffline);
  EXPECT_TRUE(sent_with("CMOVE").empty());
  // Offline the early local move must not happen either, since no reply would come to correct it.
  EXPECT_EQ(find_contact(301)->group_id, 0);
  EXPECT_EQ(toast_double.count, toasts + 1);
  EXPECT_STREQ(toast_double.last.text, "Connect to the network first.");
}

TEST_F(ContactListView, GroupCommandsSendTaggedRequestsAndChangeNothingLocally) {
  EXPECT_TRUE(rename_group(5, "Office"));
  std::vector<std::string> ren = sent_with("GROUPREN");
  ASSERT_EQ(ren.size(), 1u);
  EXPECT_EQ(ren[0], "GROUPREN\t" + tag_of(ren[0]) + "\t5\tOffice");
  // The new name is not taken over locally; until the roster is loaded again the old one stays.
  EXPECT_STREQ(find_group(5)->name, "Work");
  EXPECT_FALSE(rename_group(5, ""));
  EXPECT_FALSE(rename_group(77, "x"));

  // General, group 0, cannot be deleted; the contacts of a deleted group are moved there.
  EXPECT_FALSE(delete_group(0));
  EXPECT_TRUE(delete_group(5));
  std::vector<std::string> del = sent_with("GROUPDEL");
  ASSERT_EQ(del.size(), 1u);
  EXPECT_EQ(del[0], "GROUPDEL\t" + tag_of(del[0]) + "\t5");
  ASSERT_NE(find_group(5), nullptr);
  captured().lines.clear();
  // The OK itself removes nothing from the list. It triggers a reload, and that answer shows where
  // the contacts went.
  server("OK\t" + tag_of(del[0]));
  EXPECT_EQ(sent_with("ROSTER").size(), 1u);
}

TEST_F(ContactListView, GroupCommandsRecordWhatTheirRepliesNeed) {
  // The pending entry keeps the kind and values the reply is routed by:
  // the UIN of a move, the id of a deleted group, nothing for a rename.
  struct Case {
    const char* command;
    int32_t kind, arg1, arg2;
  } cases[] = {
      {"CMOVE", KIND_CMOVE, 301, 0},
      {"GROUPREN", KIND_GROUPREN, 0, 0},
      {"GROUPDEL", KIND_GROUPDEL, 5, 0},
  };
  // No reply is sent to these three, so their pending entries are open at the same time and must
  // be told apart by tag.
  ASSERT_EQ(drop_contact(301, 5), DropMove);
  ASSERT_TRUE(rename_group(5, "Office"));
  ASSERT_TRUE(delete_group(5));
  for (const Case& c : cases) {
    std::vector<std::string> sent = sent_with(c.command);
    ASSERT_EQ(sent.size(), 1u) << c.command;
    const PendingRequest* entry = find_pending(tag_of(sent[0]).c_str());
    ASSERT_NE(entry, nullptr) << c.command;
    EXPECT_EQ(entry->kind, c.kind) << c.command;
    EXPECT_EQ(entry->arg1, c.arg1) << c.command;
    EXPECT_EQ(entry->arg2, c.arg2) << c.command;
  }
}

TEST_F(ContactListView, HeaderCountsMembersShownOrNot) {
  char text[200];
  group_header_text(5, text, sizeof text);
  // Online members come first, then the total: cid is away, which counts as online, and bob is
  // offline.
  EXPECT_STREQ(text, "Work  (1/2)");
  settings.hide_offline = 1;
  rebuild_rows();
  group_header_text(5, text, sizeof text);
  EXPECT_STREQ(text, "Work  (1/2)");  // bob is hidden but still counted
  // No rebuild follows this change, so the new count must come from the contact records and not
  // from the rows.
  text_copy(find_contact(303)->lists, "g", sizeof find_contact(303)->lists);  // ignored: no member any more
  group_header_text(5, text, sizeof text);
  EXPECT_STREQ(text, "Work  (0/1)");
  group_header_text(77, text, sizeof text);
  EXPECT_STREQ(text, "?  (0/0)");
  group_header_text(NoGroup, text, sizeof text);
  EXPECT_STREQ(text, "Not in list  (0/0)");
  delete_group_question(5, text, sizeof text);
  EXPECT_STREQ(text, "Delete group \"Work\"? Its contacts will move to \"General\".");
}

TEST_F(ContactListView, CollapsingAGroupHidesItsMembersAndIsRemembered) {
  ASSERT_TRUE(toggle_group_collapsed(5));
  ensure_rows();
  EXPECT_GE(find_row_key(roster.rows, roster.row_count, RowKey{0, 5}), 0);
  EXPECT_EQ(find_row_key(roster.rows, roster.row_count, RowKey{1, 302}), -1);
  EXPECT_EQ(find_row_key(roster.rows, roster.row_count, RowKey{1, 303}), -1);
  // The flag is written at once. The default of -1 would show up here if the key were missing.
  EXPECT_EQ(ini_read_int("Groups", "g100_5", -1), 1);
  // The next roster answer reads the flag back.
  load({"GROUP\t0\tGeneral\t0", "GROUP\t5\tWork\t1", "CONTACT\t302\t5\t\tbob\toffline\t"});
  // The reload brought new group data without a collapsed field, so this value has to come from
  // the ini file.
  EXPECT_EQ(find_group(5)->collapsed, 1);
  ASSERT_TRUE(toggle_group_collapsed(5));
  EXPECT_EQ(ini_read_int("Groups", "g100_5", -1), 0);
  ensure_rows();
  EXPECT_GE(find_row_key(roster.rows, roster.row_count, RowKey{1, 302}), 0);
  // The "Not in list" header and unknown groups have no stored group whose flag could be switched.
  EXPECT_FALSE(toggle_group_collapsed(NoGroup));
  EXPECT_FALSE(toggle_group_collapsed(77));
}

TEST(GroupCollapseKey, OwnUinAndGroup) {
  char key[32];
  // The own UIN is part of the key, so two accounts sharing an ini file keep separate flags for
  // the same group id.
  group_collapse_key(1000, 5, key, sizeof key);
  EXPECT_STREQ(key, "g1000_5");
}

}  // namespace
