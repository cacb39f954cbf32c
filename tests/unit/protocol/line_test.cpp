/*
 * Checks the protocol's line writer and reader against exact bytes: lines are built field by field
 * with TABs and backslash escapes, then split back into fields. The fixture resets the shared
 * protocol state before its tests, so the tags they expect start at t1. Much of the work is at the
 * limits, where a field must be cut or dropped without splitting an escape pair or a two-byte
 * letter. The last tests call the number and escape helpers directly, with no line around them.
 */
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/line.h"
#include "protocol/pending.h"
#include "sent_lines.h"

namespace {

// split_line() works on a writable, zero-terminated buffer, so the text is copied first, and the
// fields are copied out before that buffer goes away.
std::vector<std::string> split(std::string text, int max_fields = LINE_MAX_FIELDS) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  char* fields[LINE_MAX_FIELDS + 8];
  int n = split_line(buffer.data(), fields, max_fields);
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.emplace_back(fields[i]);
  return out;
}

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_protocol(); }
  OutgoingLine line;
};

TEST_F(LineTest, BeginWritesCommandAndTagField) {
  begin_line(&line, "ACK", false);
  // An untagged line carries "0" and uses up no tag, which is why the tagged line after it still
  // gets t1.
  EXPECT_STREQ(line.text, "ACK\t0");
  EXPECT_EQ(line.tag, 0);
  begin_line(&line, "MSG", true);
  EXPECT_STREQ(line.text, "MSG\tt1");
  EXPECT_EQ(line.tag, 1);
  begin_line(&line, "MSG", true);
  EXPECT_STREQ(line.text, "MSG\tt2");
  EXPECT_EQ(line.length, static_cast<int>(strlen(line.text)));
}

TEST_F(LineTest, FieldsSurviveEscapingBothWays) {
  struct Case { const char* text; const char* wire; };
  const Case cases[] = {
      {"a\tb", "a\\tb"},
      {"line\nnext", "line\\nnext"},
      {"cr\r", "cr\\r"},
      {"back\\slash", "back\\\\slash"},
      {"\\t is not a tab", "\\\\t is not a tab"},
      {"", ""},
      {u8"Привет\t\\\n", u8"Привет\\t\\\\\\n"},
      {"trailing\\", "trailing\\\\"},
  };
  for (const Case& c : cases) {
    begin_line(&line, "MSG", false);
    add_field(&line, c.text);
    EXPECT_EQ(std::string(line.text), std::string("MSG\t0\t") + c.wire) << c.text;
    // Splitting the written line must give back the original text; index 2 is the field, after the
    // command and the tag.
    std::vector<std::string> fields = split(line.text);
    ASSERT_EQ(fields.size(), 3u) << c.text;
    EXPECT_EQ(fields[2], c.text);
  }
}

TEST_F(LineTest, UnknownEscapesReadAsWritten) {
  struct Case { const char* wire; const char* text; };
  // Pairs are read from left to right and used up as they go. In the third case the first two
  // backslashes make one backslash, and the third joins the n to make a newline.
  const Case cases[] = {
      {"a\\qb", "a\\qb"},
      {"end\\", "end\\"},
      {"\\\\n", "\\n"},
      {"\\\\\\n", "\\\n"},
      {"\\x\\t", "\\x\t"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> fields = split(c.wire);
    ASSERT_EQ(fields.size(), 1u) << c.wire;
    EXPECT_EQ(fields[0], c.text) << c.wire;
  }
}

TEST_F(LineTest, NullFieldIsEmptyAndNumbersAreDecimal) {
  begin_line(&line, "X", false);
  // A null pointer still adds its TAB, so the fields after it keep their positions.
  add_field(&line, nullptr);
  add_number_field(&line, 0);
  add_number_field(&line, -42);
  add_number_field(&line, INT_MIN);
  add_number_field(&line, INT_MAX);
  EXPECT_STREQ(line.text, "X\t0\t\t0\t-42\t-2147483648\t2147483647");
}

TEST_F(LineTest, TextFieldIsConvertedToUtf8) {
  begin_line(&line, "X", false);
  add_text_field(&line, "\xC0\xE1\xA8 ok\t");  // "Абё ok" and a tab, in Windows-1251
  EXPECT_EQ(std::string(line.text), std::string(u8"X\t0\tАбЁ ok\\t"));
}

// Fills the line with one raw field so that it is exactly `length` bytes.
void fill_to(OutgoingLine* line, int length) {
  begin_line(line, "X", false);  // 3 bytes
  // "X", TAB and "0" take 3 bytes and add_field() puts a TAB before the padding, hence length - 4:
  // for 100 that is 3 + 1 + 96. The letter p needs no escape, so each one adds exactly one byte.
  std::string pad(static_cast<size_t>(length - 4), 'p');
  add_field(line, pad.c_str());
  ASSERT_EQ(line->length, length);
}

TEST_F(LineTest, FieldsThatDoNotFitAreCutOrDropped) {
  struct Case { int start; const char* field; int length; const char* tail; };
  // In the first case the TAB brings 16381 to 16382 and "a" to 16383, so "b" has no room. In the
  // fourth the TAB also ends at 16382, but the escape pair would need 16384, so the field stays
  // empty.
  const Case cases[] = {
      {16381, "ab", 16383, "\ta"},      // starts below the limit: cut at 16 383
      {16382, "ab", 16382, "pp"},       // starts past it: dropped whole
      {16380, "\t", 16383, "\t\\t"},    // the pair fits exactly
      {16381, "\t", 16382, "p\t"},      // the pair would be split: left out
      {16380, "a\\", 16382, "\ta"},     // a cut never leaves half of "\\"
      {100, "short", 106, "short"},
  };
  for (const Case& c : cases) {
    fill_to(&line, c.start);
    add_field(&line, c.field);
    EXPECT_EQ(line.length, c.length) << c.start << " " << c.field;
    EXPECT_EQ(line.text[line.length], 0);
    EXPECT_EQ(static_cast<int>(strlen(line.text)), line.length);
    std::string text(line.text);
    EXPECT_EQ(text.substr(text.size() - strlen(c.tail)), c.tail) << c.start << " " << c.field;
  }
}

TEST_F(LineTest, HugeFieldsNeverOverflowTheLine) {
  std::string huge(100000, '\\');
  begin_line(&line, "MSG", true);
  add_field(&line, huge.c_str());
  add_field(&line, "dropped");
  EXPECT_LE(line.length, LINE_CAPACITY - 1);
  // An odd start plus whole pairs stays odd: 7 + 2 * 8188 = 16383. An even length would mean that
  // a pair was split.
  EXPECT_EQ(line.length % 2, 1);  // "MSG\tt1\t" is 7 bytes, then whole pairs only
  std::string cyrillic(40000, '\xC0');
  begin_line(&line, "MSG", false);
  add_text_field(&line, cyrillic.c_str());
  EXPECT_LE(line.length, LINE_CAPACITY - 1);
  // The lower bound shows that the long field was cut at the limit and not dropped whole.
  EXPECT_GT(line.length, LINE_CAPACITY - 4);
  std::vector<std::string> fields = split(line.text);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[2].size() % 2, 0u);  // no half of a two-byte letter
}

TEST_F(LineTest, SplitCountsFieldsAndStopsAtEighty) {
  EXPECT_TRUE(split("").empty());
  EXPECT_EQ(split("PONG"), (std::vector<std::string>{"PONG"}));
  // One TAB separates two empty fields, while an empty line has no fields at all.
  EXPECT_EQ(split("\t"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(split("OK\tt1\t\t"), (std::vector<std::string>{"OK", "t1", "", ""}));

  std::string many;
  for (int i = 1; i <= 1000; i++) many += (i > 1 ? "\t" : "") + std::to_string(i);
  std::vector<std::string> fields = split(many);
  ASSERT_EQ(fields.size(), 80u);
  EXPECT_EQ(fields[0], "1");
  EXPECT_EQ(fields[79], "80");  // the 80th ends at its TAB; the rest is dropped

  std::string eighty;
  for (int i = 1; i <= 80; i++) eighty += (i > 1 ? "\t" : "") + std::to_string(i);
  fields = split(eighty);
  ASSERT_EQ(fields.size(), 80u);
  EXPECT_EQ(fields[79], "80");
  // The last permitted field ends at its own TAB: it is "b", not "b\tc".
  EXPECT_EQ(split("a\tb\tc", 2), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LineTest, SplitKeepsBytesThatAreNotEscapes) {
  std::string raw = "MSG\t\xFF\xFE\x80\t\xC3";  // invalid UTF-8 passes through untouched
  std::vector<std::string> fields = split(raw);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[1], "\xFF\xFE\x80");
  EXPECT_EQ(fields[2], "\xC3");
}

TEST(FieldNumber, ReadsLikeTheWire) {
  struct Case { const char* text; int32_t value; };
  // Leading spaces and a minus sign are accepted but a plus sign is not, reading stops at the
  // first character that is no digit, and values out of range stick to the nearest limit.
  const Case cases[] = {
      {"  -42abc", -42}, {"", 0}, {"abc", 0}, {"-", 0}, {"12 34", 12}, {" +5", 0},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"99999999999999999999", INT32_MAX}, {"-99999999999999999999", INT32_MIN},
      {"007", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(field_number(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(field_number(nullptr), 0);
}

TEST(EscapeText, StaysInsideItsBuffer) {
  char out[8];
  // The result takes 1 + 2 + 1 + 2 + 1 = 7 bytes, which with the terminator fills the buffer
  // exactly.
  EXPECT_EQ(escape_text("a\tb\\c", out, sizeof out), 7);
  EXPECT_STREQ(out, "a\\tb\\\\c");
  // Six letters fit, but the pair would make eight bytes and leave no room for the terminator.
  EXPECT_EQ(escape_text("abcdef\t", out, sizeof out), 6);  // the pair does not fit
  EXPECT_STREQ(out, "abcdef");
  char round[] = "x\\ty\\\\z\\q";
  // An escape pair shrinks to one byte and nothing grows, so the text can be rewritten in its own
  // buffer.
  unescape_in_place(round);
  EXPECT_STREQ(round, "x\ty\\z\\q");
}

}  // namespace
