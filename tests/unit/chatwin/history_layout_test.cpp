/*
 * Checks how message text becomes lines of runs, and the history view's rules around it: day
 * separators, block heights, scrolling, copying, quoting and searching. Layout tests pass text
 * through the fixture's fixed-width measure and smiley matcher, so every expected position can be
 * calculated: 6 pixels a byte, 3 for a space, 14 for a plain line. The later tests build small
 * message lists or scroll states and follow them through a few calls. The copy test also sets the
 * global language flag and drives the clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chat/history_layout.h"
#include "foundation/clock.h"
#include "foundation/text.h"
#include "foundation/texts.h"
#include "platform/platform.h"
#include "unit/chatwin/chatwin_fixture.h"

using Runs = std::vector<std::string>;

// ---- Links -------------------------------------------------------------------------------

TEST(LinkTokenizer, FindsLinksWithoutTrailingPunctuationAndOnlyAtWordStarts) {
  // A link may start at the beginning of the text or after a space, a newline or an opening
  // bracket, and its prefix must be in lower case. Trailing stops, commas, exclamation and
  // question marks are cut, but a closing bracket stays part of the link.
  struct Case {
    const char* text;
    int pos;
    const char* link;  // "" = no link there
  } cases[] = {
      {"see http://x.org.", 4, "http://x.org"},
      {"see http://x.org", 4, "http://x.org"},
      {"(http://x.org/a)", 1, "http://x.org/a)"},
      {"go https://a.ru/?q=1!?, ok", 3, "https://a.ru/?q=1"},
      {"www.site.ru, next", 0, "www.site.ru"},
      {"line\nzorvi://add/5 x", 5, "zorvi://add/5"},
      {"tab\thttp://a", 4, ""},  // a tab before is not a start
      {"xhttp://x.org", 1, ""},           // glued to a letter
      {"HTTP://x.org", 0, ""},            // capitals
      {"Www.x.org", 0, ""},
      {"ftp://x.org", 0, ""},
      {"http://a\r\nb", 0, "http://a"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // A length of 0 means no link, and the substring is then empty, matching the empty
    // expectation.
    int n = link_length_at(text.data(), static_cast<int>(text.size()), c.pos);
    std::string expected = c.link;
    EXPECT_EQ(text.substr(c.pos, n), expected) << c.text;
  }
}

TEST(LinkTokenizer, CutPunctuationNeverTakesTheWholeLink) {
  // Only punctuation after the prefix goes; the link keeps what is left.
  std::string text = "www.";
  // The final stop is cut even though it belongs to the prefix, which leaves "www".
  EXPECT_EQ(link_length_at(text.data(), 4, 0), 3);
  // A position at the very end is accepted and finds nothing, as does a null text of length 0.
  EXPECT_EQ(link_length_at(text.data(), 4, 4), 0);
  EXPECT_EQ(link_length_at(nullptr, 0, 0), 0);
}

// ---- Wrapping ------------------------------------------------------------------------------

TEST(BodyLayout, WordsWhiteSpaceAndLineHeights) {
  std::string text = "hello world";
  LaidOut out(text, 200);
  ASSERT_EQ(out.layout.line_count, 1);
  EXPECT_EQ(out.line(text, 0), (Runs{"T:hello", "S: ", "T:world"}));
  EXPECT_EQ(out.layout.runs[1].width, 3);
  // The second word starts after five letters and one blank: 5 * 6 + 3 = 33.
  EXPECT_EQ(out.layout.runs[2].x, 33);
  EXPECT_EQ(out.height, 14);  // font height plus one
}

TEST(BodyLayout, AWordThatDoesNotFitStartsTheNextLineAndLeadingBlanksGo) {
  std::string text = "aaaa bbbb    cccc";  // 24 + 3 + 24 + 12 + 24 pixels
  LaidOut out(text, 60);
  ASSERT_EQ(out.layout.line_count, 2);
  // The four blanks bring the line to 51 + 12 = 63 pixels, over the limit of 60. White space may
  // overhang like this and stays on the line it ends, so the next word starts at the left edge.
  EXPECT_EQ(out.line(text, 0), (Runs{"T:aaaa", "S: ", "T:bbbb", "S:    "}));
  EXPECT_EQ(out.line(text, 1), (Runs{"T:cccc"}));
  EXPECT_EQ(out.layout.lines[1].y, 14);
  EXPECT_EQ(out.height, 28);
}

TEST(BodyLayout, BlankAtTheStartOfTheBodyStaysButNotAfterANewline) {
  std::string text = "  a\n  b";
  LaidOut out(text, 200);
  // The blanks at the start of the body are kept as a run, while those after the newline are
  // dropped. Only the first line can therefore be indented.
  ASSERT_EQ(out.layout.line_count, 2);
  EXPECT_EQ(out.line(text, 0), (Runs{"S:  ", "T:a"}));
  EXPECT_EQ(out.line(text, 1), (Runs{"T:b"}));
}

TEST(BodyLayout, NewlinesEndLinesAndEmptyLinesKeepTheirHeight) {
  // A newline closes the line it stands on and does not open another, so "a\n" is one line and two
  // bare newlines are two. An empty body has no lines and no height.
  struct Case {
    const char* text;
    int lines;
  } cases[] = {
      {"a\nb", 2}, {"a\n\nb", 3}, {"\nb", 2}, {"a\n", 1}, {"a\r\nb", 2}, {"\n\n", 2}, {"", 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    LaidOut out(text, 200);
    EXPECT_EQ(out.layout.line_count, c.lines) << '"' << c.text << '"';
    EXPECT_EQ(out.height, 14 * c.lines) << '"' << c.text << '"';
  }
}

TEST(BodyLayout, AVeryLongWordBreaksAtCharacterBoundaries) {
  std::string text(3000, 'w');
  LaidOut out(text, 600);  // 100 characters a line
  ASSERT_EQ(out.layout.line_count, 30);
  int total = 0;
  for (int k = 0; k < out.layout.line_count; ++k) {
    const BodyLine& line = out.layout.lines[k];
    ASSERT_EQ(line.run_count, 1);
    const BodyRun& run = out.layout.runs[line.first_run];
    // Each piece must begin where the last one ended, which proves that no character is lost or
    // repeated at a break.
    EXPECT_EQ(run.start, total);
    EXPECT_LE(run.width, 600);
    total += run.length;
  }
  EXPECT_EQ(total, 3000);
}

TEST(BodyLayout, ALongWordFillsTheLineOnlyWhenThirtyPixelsAreLeft) {
  // "abcd " takes 27 pixels; 33 are left of 60, so the long word starts here.
  std::string roomy = "abcd " + std::string(20, 'x');
  LaidOut a(roomy, 60);
  ASSERT_GE(a.layout.line_count, 2);
  // The 33 free pixels hold five letters of 6 pixels. The word is 120 pixels long and would not
  // fit on a line of its own either, so it has to be broken somewhere.
  EXPECT_EQ(a.line(roomy, 0), (Runs{"T:abcd", "S: ", "T:xxxxx"}));
  // "abcdefg " takes 45 pixels; 15 are left, so it starts on the next line.
  std::string tight = "abcdefg " + std::string(20, 'x');
  LaidOut b(tight, 60);
  EXPECT_EQ(b.line(tight, 0), (Runs{"T:abcdefg", "S: "}));
  // From the left edge a full line takes 60 / 6 = 10 letters.
  EXPECT_EQ(b.line(tight, 1), (Runs{"T:xxxxxxxxxx"}));
}

TEST(BodyLayout, LinksAreRunsOfTheirOwnAndBreakIntoPieces) {
  std::string text = "see http://x.org.";
  LaidOut out(text, 300);
  // The cut full stop is not lost; it becomes a text run directly after the link.
  EXPECT_EQ(out.line(text, 0), (Runs{"T:see", "S: ", "L:http://x.org", "T:."}));

  std::string long_link = "http://" + std::string(40, 'a');  // 47 characters, 282 pixels
  LaidOut pieces(long_link, 120);
  // A line holds 120 / 6 = 20 characters, so 47 split into 20, 20 and 7. Each piece is still a
  // link run.
  ASSERT_EQ(pieces.layout.line_count, 3);
  EXPECT_EQ(pieces.line(long_link, 0), (Runs{"L:http://aaaaaaaaaaaaa"}));
  EXPECT_EQ(pieces.line(long_link, 2), (Runs{"L:aaaaaaa"}));
}

TEST(BodyLayout, LinksAreMeasuredInTheirOwnFont) {
  std::string text = "see www.ab.";
  TextMeasure m = fixed_measure();
  // Only links use this narrower width; the word before them keeps its 6 pixels a letter.
  m.link_width = [](void*, const char*, int n) { return 4 * n; };
  BodyLayout layout{};
  layout_body(text.data(), static_cast<int>(text.size()), 300, &m, test_smileys, &layout);
  ASSERT_EQ(layout.run_count, 4);
  EXPECT_EQ(layout.runs[2].width, 24);  // "www.ab" at 4 pixels
  EXPECT_EQ(layout.runs[3].x, 18 + 3 + 24);  // the full stop right after it
  // This layout is made without the LaidOut helper, so nothing else frees it.
  body_layout_free(&layout);
}

TEST(BodyLayout, ALinkNeverStartsInLessThanFortyPixels) {
  // "abcdefghijklm " leaves 36 pixels of 120 and the link is short enough
  // to fit them, yet it moves to the next line.
  std::string text = "abcdefghijklm www.a";
  // The word takes 13 * 6 = 78 pixels and the blank 3, which leaves 39, one short of the forty a
  // link asks for. The link itself needs only 30.
  LaidOut out(text, 120);
  ASSERT_EQ(out.layout.line_count, 2);
  EXPECT_EQ(out.line(text, 1), (Runs{"L:www.a"}));
  // A word of the same width stays.
  std::string word = "abcdefghijklm wwwaa";
  LaidOut stays(word, 120);
  // Ordinary text has no such minimum: 81 + 30 = 111 fits within 120.
  EXPECT_EQ(stays.layout.line_count, 1);
}

TEST(BodyLayout, SmileysAreTwentyPixelsAndRaiseTheLine) {
  std::string text = "hi:-)there =) xD :// :/";
  LaidOut out(text, 400);
  ASSERT_EQ(out.layout.line_count, 1);
  // A smiley splits a word without needing blanks around it. "://" stays text because the matcher
  // refuses ":/" when another slash follows, which keeps the smiley out of addresses.
  EXPECT_EQ(out.line(text, 0),
            (Runs{"T:hi", "M::-)", "T:there", "S: ", "M:=)", "S: ", "M:xD", "S: ", "T:://", "S: ", "M::/"}));
  EXPECT_EQ(out.layout.runs[1].width, 20);
  EXPECT_EQ(out.layout.runs[1].smiley, 0);
  EXPECT_EQ(out.layout.runs[6].smiley, 10);
  // One smiley lifts the whole line to 20 + 1 pixels, where text alone would give 14.
  EXPECT_EQ(out.height, 21);
}

TEST(BodyLayout, ALineHoldsAtMost160Runs) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "a ";  // 200 runs
  // All the text needs 100 * (6 + 3) = 900 pixels, so the width never causes the break and only
  // the run limit can.
  LaidOut out(text, 100000);
  ASSERT_EQ(out.layout.line_count, 2);
  EXPECT_EQ(out.layout.lines[0].run_count, 160);
  // Run 160 is a letter, not a blank, so nothing is dropped at the start of the second line and
  // the two counts add up to 200.
  EXPECT_EQ(out.layout.lines[1].run_count, 40);
}

TEST(BodyLayout, HeightAloneMatchesTheFullLayout) {
  // The text brings together a link too long for one line, a smiley and an empty line, so that
  // both modes have to agree on each kind of break.
  std::string text = "one two http://example.org/" + std::string(90, 'p') + " :) three\n\nfour";
  TextMeasure m = fixed_measure();
  LaidOut full(text, 150);
  // A null layout asks for the height alone, with no runs stored and nothing to free.
  EXPECT_EQ(layout_body(text.data(), static_cast<int>(text.size()), 150, &m, test_smileys, nullptr), full.height);
}

// ---- Vertical layout and day separators ------------------------------------------------------

namespace {

// Going through the local time of day makes the separator test independent of the time zone it
// runs in.
uint32_t local_midnight(uint32_t t) {
  LocalTime lt = platform_local_time(t);
  return t - static_cast<uint32_t>(lt.hour * 3600 + lt.minute * 60 + lt.second);
}

// The list is freed when the test leaves its scope, also after a failed assertion. Pointers
// returned by add are for use only while the list lives.
struct OwnedList {
  MessageList list{};
  ~OwnedList() { message_list_free(&list); }
  Message* add(char direction, uint32_t time, const char* text, int32_t id = 0) {
    // Only outgoing messages get the sent state; incoming and system ones get 0. Several messages
    // may share the default id 0.
    Message* m = make_message(direction, id, time, "", text, direction == 'o' ? StateSent : 0);
    message_list_insert(&list, m);
    return m;
  }
};

}  // namespace

TEST(DaySeparators, OnePerLocalDay) {
  uint32_t midnight = local_midnight(1700000000) + 86400;  // a later midnight, clear of any DST jump
  OwnedList l;
  l.add('i', midnight - 7200, "evening");
  l.add('o', midnight - 60, "late");
  l.add('i', midnight + 60, "after midnight");
  l.add('i', midnight + 3600, "morning");
  // The first message has a separator because nothing precedes it. The third follows the second by
  // only two minutes but falls on another day, so the calendar date decides and not the time
  // between them.
  const bool expected[] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(has_day_separator(&l.list, i), expected[i]) << i;
  // An index outside the list, on either side, answers false.
  EXPECT_FALSE(has_day_separator(&l.list, 4));
  EXPECT_FALSE(has_day_separator(&l.list, -1));
}

TEST(VerticalLayout, ContentTopAndBlockHeights) {
  // The notice for older messages takes 18 pixels above the first block: 22 - 4.
  EXPECT_EQ(history_content_top(5, true), 22);
  EXPECT_EQ(history_content_top(5, false), 4);
  EXPECT_EQ(history_content_top(0, true), 4);  // nothing to page back from an empty view
  EXPECT_EQ(message_block_height(14), 40);
  EXPECT_EQ(system_line_height(11), 19);
  EXPECT_EQ(body_text_width(300), 276);
  EXPECT_EQ(system_text_width(300), 284);
}

// ---- Scrolling --------------------------------------------------------------------------

TEST(HistoryScrolling, NewContentKeepsABottomViewAtTheBottom) {
  // The view is 200 pixels high, so the lowest scroll position is the content height minus 200:
  // first 800, then 840.
  ScrollState s{0, 0, 200, true};
  scroll_after_layout(&s, 1000, false);
  EXPECT_EQ(s.scroll_y, 800);
  scroll_after_layout(&s, 1040, false);
  EXPECT_EQ(s.scroll_y, 840);
  EXPECT_TRUE(s.stick_to_bottom);
}

TEST(HistoryScrolling, AViewScrolledUpStaysWhereItIs) {
  ScrollState s{0, 0, 200, true};
  scroll_after_layout(&s, 1000, false);
  scroll_to(&s, 795);  // 5 pixels up: no longer at the bottom
  EXPECT_FALSE(s.stick_to_bottom);
  scroll_after_layout(&s, 1040, false);
  // New content below does not move a view that has left the bottom, so reading older messages is
  // not disturbed.
  EXPECT_EQ(s.scroll_y, 795);
  // The bottom is now at 1040 - 200 = 840, so 837 counts as being there and new messages are
  // followed again.
  scroll_to(&s, 837);  // within 4 pixels of the bottom
  EXPECT_TRUE(s.stick_to_bottom);
}

TEST(HistoryScrolling, PagingBackNearTheTopKeepsTheShownMessagesInPlace) {
  ScrollState s{0, 0, 200, false};
  scroll_after_layout(&s, 1000, false);
  scroll_to(&s, 10);
  // Close to the top, growth is taken to have happened above the view, so the position moves by
  // the same amount: 10 + (3000 - 1000) = 2010. The earlier test, at 795, kept its position.
  scroll_after_layout(&s, 3000, false);  // older messages arrived above
  EXPECT_EQ(s.scroll_y, 2010);
  scroll_after_layout(&s, 100, false);  // shorter than the view
  EXPECT_EQ(s.scroll_y, 0);
  // The last argument forces the view to the bottom, 900 - 200 = 700, wherever it stood before.
  scroll_after_layout(&s, 900, true);
  EXPECT_EQ(s.scroll_y, 700);
  EXPECT_TRUE(s.stick_to_bottom);
  // One notch is 48 pixels, and a positive count scrolls up, towards smaller positions.
  EXPECT_EQ(wheel_scroll_delta(1), -48);
  EXPECT_EQ(wheel_scroll_delta(-2), 96);
}

// ---- Copy and quote ---------------------------------------------------------------------

TEST(CopyText, HeaderMarkersAndSystemLines) {
  // The expected markers are English, so the language flag has to be set before any header is
  // formatted.
  english = true;
  clock_drive(1000, 1700000000);
  uint32_t now = 1700000000;
  OwnedList l;
  Message* own = l.add('o', now, "hello\nthere");
  Message* auto_reply = l.add('i', now, "away");
  // The two letters are independent marks: "a" adds the auto-reply text and "o" the offline text,
  // in that order.
  text_copy(auto_reply->flags, "ao", HistoryFlagsSize);
  Message* system = l.add('s', now, "Contact added");
  char rest[200];
  format_header_rest(auto_reply, "12:00", rest, sizeof rest);
  EXPECT_STREQ(rest, " (12:00)  auto-reply  - while you were offline");
  text_copy(own->flags, "o", HistoryFlagsSize);  // an outgoing message sent while offline has no marker
  format_header_rest(own, "", rest, sizeof rest);
  EXPECT_STREQ(rest, " ()");

  char today[40];
  // The expected time comes from the same formatter, so the comparison holds in any time zone.
  format_time(now, false, today, sizeof today);
  ByteBuffer copy;
  append_copy_text(own, "Me", &copy);
  append_copy_text(system, "", &copy);
  // Both messages go into one buffer. A normal message has a line with name and time above its
  // body, while a system line has only its marker. The string is built from the stored length and
  // does not rely on a terminator.
  EXPECT_EQ(std::string(copy.data, copy.length), std::string("Me (") + today + ")\nhello\nthere\n*** Contact added\n");
  buffer_free(&copy);

  char earlier[40];
  format_copy_time(now - 3 * 86400, earlier, sizeof earlier);
  EXPECT_EQ(std::strlen(earlier), 16u);  // "dd.mm.yyyy hh:mm"
  EXPECT_EQ(earlier[2], '.');
  // Hands back the clock driven at the start of the test, so later tests do not inherit it.
  clock_release();
}

TEST(QuoteText, EveryLineQuoted) {
  const std::pair<const char*, const char*> cases[] = {
      {"one", "> one\r\n"},
      {"one\ntwo", "> one\r\n> two\r\n"},
      {"a\r\nb", "> a\r\n> b\r\n"},
      {"", "> \r\n"},
  };
  for (auto [text, quoted] : cases) {
    // Both kinds of line ending come out as a carriage return and newline, and the last line gets
    // one too. Empty text still yields one quoted empty line.
    char out[100];
    int n = make_quote(text, out, sizeof out);
    EXPECT_STREQ(out, quoted);
    EXPECT_EQ(n, static_cast<int>(std::strlen(quoted)));
  }
  // Six bytes leave room for five characters and the terminator, so the quote is cut in the middle
  // of a word.
  char small[6];
  make_quote("longer text", small, sizeof small);
  EXPECT_STREQ(small, "> lon");
}

// ---- Search ------------------------------------------------------------------------------

TEST(HistorySearch, BackwardsWithWrapAroundIgnoringCase) {
  OwnedList l;
  l.add('i', 100, u8"Привет, Мир");
  l.add('o', 200, "nothing here");
  l.add('i', 300, "HELLO world");
  l.add('o', 400, "hello again");
  // A start of -1 begins with the newest message. Any other start is itself looked at last, after
  // the wrap, so repeating the search steps through the matches and returns to the same one if it
  // is alone.
  EXPECT_EQ(find_message_backwards(&l.list, -1, "hello"), 3);
  EXPECT_EQ(find_message_backwards(&l.list, 3, "hello"), 2);
  EXPECT_EQ(find_message_backwards(&l.list, 2, "hello"), 3);  // wraps past the first
  EXPECT_EQ(find_message_backwards(&l.list, -1, "мир"), 0);    // Cyrillic in the display code page
  EXPECT_EQ(find_message_backwards(&l.list, -1, "absent"), -1);
  // An empty search text matches nothing instead of everything.
  EXPECT_EQ(find_message_backwards(&l.list, -1, ""), -1);
  EXPECT_EQ(find_message_backwards(&l.list, 0, "Привет"), 0);   // the only match, found again
}
