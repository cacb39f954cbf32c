/*
 * Checks the message list and the history file that fills it: ordered insertion with a size limit,
 * the text form of one message, and reading it back from memory or disk. A message becomes an M
 * line through format_message_line, later state changes are appended as S lines, and history_parse
 * replays both in file order into a MessageList. history_load does the same from disk and must
 * give the same result. List tests need no files; those on MessagingTest use its folder and the
 * session's own number, which chooses the directory.
 */
#include <string>
#include <vector>

#include "chat/history_file.h"
#include "unit/chat/messaging_fixture.h"

namespace {

// Frees the list on every way out of a test, including the early return of a failed ASSERT.
// Messages inserted into the list belong to it; those that are never inserted are released with
// free_message().
struct ListGuard {
  MessageList list{};
  ~ListGuard() { message_list_free(&list); }
};

// Writes the list as time:id pairs, so one string comparison checks both order and content: "10:1
// 20:2".
std::string order_of(const MessageList& list) {
  std::string out;
  for (int i = 0; i < list.count; ++i) {
    if (i) out += " ";
    out += std::to_string(list.items[i]->time) + ":" + std::to_string(list.items[i]->id);
  }
  return out;
}

// Writes id, direction, state and text of each message, as in "5o3:x" for id 5, outgoing, state 3.
// The time is not part of it.
std::string describe(const MessageList& list) {
  std::string out;
  for (int i = 0; i < list.count; ++i) {
    const Message* m = list.items[i];
    if (i) out += " | ";
    out += std::to_string(m->id) + std::string(1, m->direction) + std::to_string(m->state) + ":" + m->text;
  }
  return out;
}

// ---- Ordered insertion -------------------------------------------------------

struct InsertCase {
  const char* name;
  std::vector<std::pair<uint32_t, int32_t>> inserted;  // (time, id) in arrival order
  const char* order;
};

// A new message starts at the end and moves back past those with a later time, or with the same
// time and a larger id. So 10:5 arriving after 10:7 goes before it. An id of 0 on either side
// stops the walk at equal times, since such a message has no place in the id order. As a signed
// number 4000000000 would be negative and sort before 5.
TEST(MessageList, InsertsByTimeThenByIdAsTheWalkBackDecides) {
  const InsertCase cases[] = {
      {"arrival in order", {{10, 1}, {20, 2}, {30, 3}}, "10:1 20:2 30:3"},
      {"an older one goes before", {{20, 2}, {30, 3}, {10, 1}}, "10:1 20:2 30:3"},
      {"same time, larger id after", {{10, 5}, {10, 7}}, "10:5 10:7"},
      {"same time, smaller id walks back before", {{10, 7}, {10, 5}}, "10:5 10:7"},
      {"same time, id 0 new goes last", {{10, 7}, {10, 0}}, "10:7 10:0"},
      {"same time, id 0 old stops the walk", {{10, 0}, {10, 5}}, "10:0 10:5"},
      {"same time and id keeps arrival", {{10, 4}, {10, 4}}, "10:4 10:4"},
      {"times compare unsigned", {{4000000000u, 2}, {5, 1}}, "5:1 4000000000:2"},
  };
  for (const InsertCase& c : cases) {
    ListGuard g;
    for (auto [time, id] : c.inserted) message_list_insert(&g.list, make_message('i', id, time, "", "x", 0));
    EXPECT_EQ(order_of(g.list), c.order) << c.name;
  }
}

// The drop happens in bulk: one message over the limit removes the oldest 300 and not just one, so
// ids 1 to 300 go and 301 becomes the first.
TEST(MessageList, PassingTheLimitDropsTheOldest300) {
  clock_drive(1, 1000);
  ListGuard g;
  for (int i = 1; i <= MessageListLimit; ++i) message_list_insert(&g.list, make_message('i', i, 100 + i, "", "x", 0));
  ASSERT_EQ(g.list.count, MessageListLimit);
  Message* newest = make_message('i', 9999, 100000, "", "new", 0);
  int at = message_list_insert(&g.list, newest);
  EXPECT_EQ(g.list.count, MessageListLimit + 1 - MessageListDrop);
  EXPECT_EQ(g.list.items[0]->id, MessageListDrop + 1);
  // The returned index is valid after the drop, when every position has shifted.
  EXPECT_EQ(g.list.items[at], newest);
  clock_release();
}

// The new record is the oldest of all, yet the caller still needs it for filing, so the drop has
// to spare it. It stays at index 0 and ids 1 to 300 go instead, which puts 301 at index 1.
TEST_F(MessagingTest, AnOldRecordInsertedIntoAFullListSurvivesAndCanBeFiled) {
  ListGuard g;
  for (int i = 1; i <= MessageListLimit; ++i) message_list_insert(&g.list, make_message('i', i, 1000 + i, "", "x", 0));
  // Older than everything: it would be among the 300 dropped.
  Message* old = make_message('i', 77777, 5, "", "old one", 0);
  int at = message_list_insert(&g.list, old);
  EXPECT_EQ(g.list.count, MessageListLimit + 1 - MessageListDrop);
  ASSERT_EQ(g.list.items[at], old);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(g.list.items[1]->id, MessageListDrop + 1);
  history_append_message(5, old);  // ASan would catch a freed record here
  EXPECT_EQ(history_text(5), "M\t77777\ti\t5\t\t0\told one\n");
}

// An id of 0 means that there is no server id yet, and many messages can share it, so asking for 0
// must say no even while such a message is in the list.
TEST(MessageList, ContainsOnlyRealIds) {
  ListGuard g;
  message_list_insert(&g.list, make_message('o', 0, 10, "", "pending", 0));
  message_list_insert(&g.list, make_message('i', 42, 11, "", "x", 0));
  EXPECT_TRUE(message_list_contains(&g.list, 42));
  EXPECT_FALSE(message_list_contains(&g.list, 0));
  EXPECT_FALSE(message_list_contains(&g.list, 41));
  // An id given later (the server's answer) is found like any other.
  message_list_set_id(&g.list, g.list.items[0], 900);
  EXPECT_TRUE(message_list_contains(&g.list, 900));
  message_list_clear(&g.list);
  EXPECT_FALSE(message_list_contains(&g.list, 42));
}

// ---- Lines ---------------------------------------------------------------------------

struct LineCase {
  const char* name;
  char direction;
  int32_t id;
  uint32_t time;
  const char* flags;
  int32_t state;
  const char* text;
  const char* line;
};

// The fields are M, id, direction, time, flags, state and text; empty flags leave two tabs in a
// row. Tab, newline, carriage return and backslash in the text become two characters each, so a
// record is always one line. Doubling the backslash keeps one at the end of a text from being read
// together with what follows.
TEST(HistoryLine, FormatsEveryFieldAndEscapesTheText) {
  const LineCase cases[] = {
      {"incoming", 'i', 501, 1700000000, "o", 0, "hi", "M\t501\ti\t1700000000\to\t0\thi\n"},
      {"accepted", 'o', 502, 1700000001, "", 1, "sent", "M\t502\to\t1700000001\t\t1\tsent\n"},
      {"refused", 'o', 0, 1700000002, "", -1, "no", "M\t0\to\t1700000002\t\t-1\tno\n"},
      {"escapes", 'i', 7, 1, "", 0, "a\tb\nc\rd\\e", "M\t7\ti\t1\t\t0\ta\\tb\\nc\\rd\\\\e\n"},
      {"trailing backslash", 'i', 8, 1, "", 0, "end\\", "M\t8\ti\t1\t\t0\tend\\\\\n"},
      {"Cyrillic stays UTF-8", 'i', 9, 1, "", 0, u8"Привет", u8"M\t9\ti\t1\t\t0\tПривет\n"},
      {"time above 2^31", 'i', 10, 4000000000u, "", 0, "x", "M\t10\ti\t4000000000\t\t0\tx\n"},
  };
  for (const LineCase& c : cases) {
    Message* m = make_message(c.direction, c.id, c.time, c.flags, c.text, c.state);
    char line[256];
    int n = format_message_line(m, line, sizeof line);
    // A negative result would turn into an enormous length; as 0 it simply fails the comparison.
    EXPECT_EQ(std::string(line, n > 0 ? n : 0), c.line) << c.name;
    free_message(m);
  }
}

// Flags are written without escapes, so a tab or newline among them would break the line into
// extra fields or records. In "a\tS\t5\t3\n" the capital, the digits and the separators are
// dropped and "a" remains. At most 7 letters are kept.
TEST(HistoryLine, FlagsKeepOnlyLowercaseLettersSoTheyCannotForgeLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"ad", "ad"}, {"a\tS\t5\t3\n", "a"}, {"A-b_c", "bc"}, {"abcdefghij", "abcdefg"}, {"", ""},
  };
  for (auto [given, kept] : cases) {
    Message* m = make_message('i', 1, 1, given, "x", 0);
    EXPECT_STREQ(m->flags, kept) << given;
    char line[128];
    int n = format_message_line(m, line, sizeof line);
    // The first newline has to be the last byte of the line.
    EXPECT_EQ(std::string(line, n).find('\n'), static_cast<size_t>(n - 1)) << given;
    free_message(m);
  }
}

// ---- Reading -------------------------------------------------------------------------------

struct LoadCase {
  const char* name;
  const char* file;
  // How many of the newest message lines to load.
  int count;
  // Counts the M lines read, not the messages that end up in the list: a duplicate or a malformed
  // M line is counted here but not loaded.
  int returned;
  const char* loaded;  // "<id><dir><state>:<text> | ..."
};

// Lines are applied in file order. A state line works only on a message already loaded, only
// raises its state, and is ignored for a made-up state such as 99. An outgoing message filed with
// state 0 never got its answer and reads as -2. An unknown escape like \q keeps both characters.
TEST(HistoryReader, LoadsWhatTheFileSays) {
  const LoadCase cases[] = {
      {"incoming and sent", "M\t1\ti\t10\t\t0\thello\nM\t2\to\t11\t\t1\tanswer\n", 40, 2, "1i0:hello | 2o1:answer"},
      {"unconfirmed outgoing reads as -2", "M\t0\to\t10\t\t0\tlost\n", 40, 1, "0o-2:lost"},
      {"refused stays -1", "M\t0\to\t10\t\t-1\tno\n", 40, 1, "0o-1:no"},
      {"state lines raise", "M\t5\to\t10\t\t1\tx\nS\t5\t2\nS\t5\t3\n", 40, 1, "5o3:x"},
      {"a lower state line is ignored", "M\t5\to\t10\t\t3\tx\nS\t5\t2\n", 40, 1, "5o3:x"},
      {"a state line before its message does nothing", "S\t5\t3\nM\t5\to\t10\t\t1\tx\n", 40, 1, "5o1:x"},
      {"duplicate lines load once", "M\t5\ti\t10\t\t0\tx\nM\t5\ti\t10\t\t0\tx\n", 40, 2, "5i0:x"},
      {"id 0 lines are never duplicates", "M\t0\to\t10\t\t-1\tx\nM\t0\to\t10\t\t-1\tx\n", 40, 2,
       "0o-1:x | 0o-1:x"},
      {"escapes read back", "M\t1\ti\t10\t\t0\ta\\tb\\nc\\rd\\\\e\\q\n", 40, 1, "1i0:a\tb\nc\rd\\e\\q"},
      {"a last line without newline counts", "M\t1\ti\t10\t\t0\tone\nM\t2\ti\t11\t\t0\ttwo", 40, 2,
       "1i0:one | 2i0:two"},
      {"malformed lines are skipped", "M\t1\ti\t10\nX\t1\t2\nS\t1\n\nM\t2\ti\t11\t\t0\tok\n", 40, 2, "2i0:ok"},
      {"numbers that do not parse read 0", "M\tabc\ti\tzz\t\tq\ttext\n", 40, 1, "0i0:text"},
      {"the newest N message lines", "M\t1\ti\t10\t\t0\ta\nM\t2\ti\t11\t\t0\tb\nM\t3\ti\t12\t\t0\tc\n", 2, 2,
       "2i0:b | 3i0:c"},
      {"state lines of unloaded messages do nothing", "M\t1\to\t10\t\t1\ta\nM\t2\to\t11\t\t1\tb\nS\t1\t3\n", 1, 1,
       "2o1:b"},
      {"empty file", "", 40, 0, ""},
      {"an 8th field is ignored", "M\t1\ti\t10\t\t0\ttext\textra\n", 40, 1, "1i0:text"},
      {"a state line with a made-up state", "M\t5\to\t10\t\t1\tx\nS\t5\t99\nS\t0\t3\n", 40, 1, "5o1:x"},
  };
  for (const LoadCase& c : cases) {
    ListGuard g;
    int n = history_parse(c.file, text_length(c.file), &g.list, c.count);
    EXPECT_EQ(n, c.returned) << c.name;
    EXPECT_EQ(describe(g.list), c.loaded) << c.name;
  }
}

// The buffer has neither a newline nor a terminating zero behind the last z, so the parser can
// stop only by the length it is given.
TEST(HistoryReader, ALongLastLineWithoutNewlineIsReadWithinTheFile) {
  // Exactly the file's bytes on the heap: a read past them is caught.
  std::string text = "M\t1\ti\t10\t\t0\t" + std::string(5000, 'z');
  std::vector<char> exact(text.begin(), text.end());
  ListGuard g;
  EXPECT_EQ(history_parse(exact.data(), static_cast<int>(exact.size()), &g.list, 40), 1);
  ASSERT_EQ(g.list.count, 1);
  EXPECT_EQ(text_length(g.list.items[0]->text), 5000);
}

TEST(HistoryReader, LoadsTheLast40OfAHundredAndAllOf25) {
  std::string hundred, quarter;
  for (int i = 1; i <= 100; ++i) {
    std::string line = "M\t" + std::to_string(i) + "\ti\t" + std::to_string(1000 + i) + "\t\t0\tm\n";
    hundred += line;
    if (i <= 25) quarter += line;
    // State lines must not count towards the 40. If they did, the last 40 lines would include four
    // of them and loading would start at id 65 instead of 61.
    if (i % 10 == 0) hundred += "S\t" + std::to_string(i) + "\t2\n";
  }
  ListGuard a, b;
  EXPECT_EQ(history_parse(hundred.data(), static_cast<int>(hundred.size()), &a.list, 40), 40);
  ASSERT_EQ(a.list.count, 40);
  EXPECT_EQ(a.list.items[0]->id, 61);
  EXPECT_EQ(a.list.items[39]->id, 100);
  EXPECT_EQ(history_parse(quarter.data(), static_cast<int>(quarter.size()), &b.list, 40), 25);
  EXPECT_EQ(b.list.count, 25);
}

// Duplicates are recognised only among messages still in the list. Message 1 is long gone when its
// repeat arrives, so it loads again and, with time 3500, comes last. Message 2000 is still there,
// so its repeat is skipped. Both repeats count in the 2002.
TEST(HistoryReader, AHugeLoadKeepsTheNewest1500AndDuplicatesOfDroppedRecordsComeBack) {
  std::string file;
  for (int i = 1; i <= 2000; ++i)
    file += "M\t" + std::to_string(i) + "\ti\t" + std::to_string(1000 + i) + "\t\t0\tm\n";
  // Message 1 was dropped by the cap before this repeat: it is loaded again.
  file += "M\t1\ti\t3500\t\t0\tagain\nM\t2000\ti\t3000\t\t0\tdup\n";
  ListGuard g;
  EXPECT_EQ(history_parse(file.data(), static_cast<int>(file.size()), &g.list, 100000), 2002);
  EXPECT_LE(g.list.count, MessageListLimit);
  EXPECT_EQ(g.list.items[g.list.count - 1]->id, 1);
  int copies = 0;
  // The comparison adds 1 for each match.
  for (int i = 0; i < g.list.count; ++i) copies += g.list.items[i]->id == 2000;
  EXPECT_EQ(copies, 1);
}

// ---- Files ---------------------------------------------------------------------------------

TEST_F(MessagingTest, PathsLiveUnderHistoryAndTheOwnUin) {
  // The own number is the directory and the other side's number the file name, so two accounts on
  // one machine keep separate histories.
  char path[MAX_PATH_TEXT];
  history_path(100, 555, path);
  EXPECT_EQ(std::string(path), folder + "\\history\\100\\555.txt");
}

// The last text holds a real backslash followed by n, which must not come back as a newline. Times
// rise with the ids, so the loaded order matches the array.
TEST_F(MessagingTest, WrittenTextReadsBackUnchanged) {
  const char* texts[] = {"tab\there", "line\nbreak", "cr\rhere", "back\\slash", "ends in \\", u8"Ёжик \\n\t"};
  int id = 0;
  for (const char* text : texts) {
    ++id;
    Message* m = make_message('i', id, 1000 + id, "", text, 0);
    history_append_message(777, m);
    free_message(m);
  }
  ListGuard g;
  EXPECT_EQ(history_load(777, &g.list, 40), 6);
  ASSERT_EQ(g.list.count, 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(g.list.items[i]->text, texts[i]);
}

// The general chat keeps no file, and with own_uin at 0 there is no directory to write to. The
// last file check covers the whole history folder, so none of the calls may have created even
// that.
TEST_F(MessagingTest, NoFileForTheGeneralChatNorWhileSignedOut) {
  Message* m = make_message('i', 1, 10, "", "x", 0);
  history_append_message(GeneralChatUin, m);
  history_append_state(GeneralChatUin, 1, 3);
  EXPECT_FALSE(file_exists((folder + "/history/100/2.txt").c_str()));
  session.own_uin = 0;
  history_append_message(300, m);
  EXPECT_FALSE(file_exists((folder + "/history").c_str()));
  free_message(m);
  ListGuard g;
  EXPECT_EQ(history_load(300, &g.list, 40), 0);
}

// Ids of 0 and below are refused because a state line could not be matched to one message later.
// Whether the message is in the file is not checked: the line for 12 is written without it.
TEST_F(MessagingTest, StateLinesOnlyForRealIdsAndMessagesWithoutTextAreNotFiled) {
  history_append_state(400, 0, 3);
  history_append_state(400, -4, 3);
  Message* empty = make_message('i', 3, 10, "", "", 0);
  history_append_message(400, empty);
  history_append_message(400, nullptr);
  free_message(empty);
  EXPECT_EQ(history_text(400), "");
  history_append_state(400, 12, 2);
  EXPECT_EQ(history_text(400), "S\t12\t2\n");
}

// A large file is read from its last megabyte when that holds enough
// lines; what loads must be exactly what parsing the whole file gives.
TEST_F(MessagingTest, LoadingFromTheEndOfALargeFileGivesWhatTheWholeFileGives) {
  struct Case {
    const char* name;
    int line_bytes;    // 64 divides a megabyte: the tail then starts on a line
    int giant_every;   // a 300 KiB message every so many lines (0: none)
  };
  const Case cases[] = {{"tail starts on a line", 64, 0}, {"tail cuts a line", 100, 0}, {"giant messages", 100, 5000}};
  for (const Case& c : cases) {
    std::string file;
    // Three megabytes, so that the last megabyte is only part of the file.
    for (int i = 1; file.size() < (3u << 20); ++i) {
      std::string head = "M\t" + std::to_string(i) + "\t" + (i % 3 ? "i" : "o") + "\t" + std::to_string(1000 + i) + "\t\t" +
                         (i % 3 ? "0" : "1") + "\t";
      std::string body = c.giant_every && i % c.giant_every == 0 ? std::string(300 << 10, 'g')
                                                                 : std::string(c.line_bytes - head.size() - 1, 'x');
      file += head + body + "\n";
      // Refers to a message six lines back, so states have to be applied across lines. These
      // shorter lines also shift the ones after them, so the lines are no longer evenly spaced.
      if (i % 7 == 0) file += "S\t" + std::to_string(i - 6) + "\t2\n";
    }
    // A megabyte is 16384 lines of 64 bytes, so without state lines the tail begins exactly at a
    // line start and its first line must not be thrown away as a fragment.
    if (c.line_bytes == 64) {  // every line 64 bytes long: no state lines
      std::string even;
      for (size_t at = 0; at < file.size();) {
        size_t nl = file.find('\n', at);
        if (file[at] == 'M') even += file.substr(at, nl + 1 - at);
        at = nl + 1;
      }
      file = even;
    }
    write_history(950, file);
    for (int count : {1, 40, 1000}) {
      ListGuard from_disk, whole;
      int a = history_load(950, &from_disk.list, count);
      int b = history_parse(file.data(), static_cast<int>(file.size()), &whole.list, count);
      // The returned counts must agree too, not just the loaded messages.
      EXPECT_EQ(a, b) << c.name << " " << count;
      EXPECT_EQ(describe(from_disk.list), describe(whole.list)) << c.name << " " << count;
    }
  }
}

// The file still begins with a valid message, so its size alone, one byte over the limit, makes it
// load nothing. Deleting must work without reading it.
TEST_F(MessagingTest, AFileLargerThan64MiBLoadsNothingAndDeletionRemovesIt) {
  write_history(900, "M\t1\ti\t10\t\t0\tx\n");
  ASSERT_TRUE(set_file_size(history_file(900), READ_FILE_LIMIT + 1));
  ListGuard g;
  EXPECT_EQ(history_load(900, &g.list, 40), 0);
  EXPECT_EQ(g.list.count, 0);
  history_delete(900);
  EXPECT_FALSE(file_exists(history_file(900).c_str()));
}

}  // namespace
