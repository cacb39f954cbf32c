// Memory, strings, case folding, numbers and the growable buffer. Plain
// literals are Windows-1251 bytes in both builds.
#include "foundation/text.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Memory, AllocationIsZeroFilledAndGrowthToo) {
  unsigned char* block = static_cast<unsigned char*>(mem_alloc(64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; i++) ASSERT_EQ(block[i], 0) << i;
  memset(block, 0xAB, 64);
  // Shrink, then grow past the old size: the bytes that come back must be
  // zero, not what was written before the shrink.
  block = static_cast<unsigned char*>(mem_realloc(block, 8));
  ASSERT_NE(block, nullptr);
  block = static_cast<unsigned char*>(mem_realloc(block, 4096));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 8; i++) EXPECT_EQ(block[i], 0xAB) << i;
  for (int i = 8; i < 4096; i++) ASSERT_EQ(block[i], 0) << i;
  mem_free(block);
}

TEST(Memory, EdgeSizesAndNullBlocks) {
  void* tiny = mem_alloc(0);
  ASSERT_NE(tiny, nullptr);
  mem_free(tiny);
  tiny = mem_alloc(-5);
  ASSERT_NE(tiny, nullptr);
  mem_free(tiny);
  char* fresh = static_cast<char*>(mem_realloc(nullptr, 16));  // a null block allocates
  ASSERT_NE(fresh, nullptr);
  for (int i = 0; i < 16; i++) EXPECT_EQ(fresh[i], 0);
  mem_free(fresh);
  mem_free(nullptr);
}

TEST(Memory, CopyMoveFillCompare) {
  char bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  mem_move(bytes + 2, bytes, 4);  // overlapping
  EXPECT_EQ(std::string(bytes, 8), "ababcdgh");
  mem_fill(bytes, 'z', 3);
  EXPECT_EQ(std::string(bytes, 8), "zzzbcdgh");
  char other[8];
  mem_copy(other, bytes, 8);
  EXPECT_EQ(mem_compare(other, bytes, 8), 0);
  other[7] = 'a';
  EXPECT_GT(mem_compare(bytes, other, 8), 0);
  EXPECT_EQ(mem_compare(bytes, other, 0), 0);
}

TEST(TextCopy, TruncatesAndAlwaysTerminates) {
  struct Case { const char* src; int size; const char* expected; } cases[] = {
      {"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"abc", 1, ""}, {nullptr, 8, ""}, {"", 8, ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    memset(dst, 'X', sizeof dst);
    text_copy(dst, c.src, c.size);
    EXPECT_STREQ(dst, c.expected) << (c.src ? c.src : "(null)") << " size " << c.size;
    // Nothing past the given size is touched.
    for (int i = c.size; i < 16; i++) EXPECT_EQ(dst[i], 'X') << i;
  }
}

TEST(TextCopy, SizeZeroOrLessWritesNothing) {
  char dst[4] = {'X', 'X', 'X', 'X'};
  text_copy(dst, "abc", 0);
  text_copy(dst, "abc", -3);
  EXPECT_EQ(std::string(dst, 4), "XXXX");
}

TEST(TextCopyUtf8, ACutNeverLeavesHalfACharacter) {
  // "Ёж" is D0 81 D0 B6; "€" is E2 82 AC; an emoji is F0 9F 98 80.
  struct Case { const char* src; int size; const char* expected; } cases[] = {
      {u8"Ёж", 5, u8"Ёж"},        // fits whole
      {u8"Ёж", 4, u8"Ё"},         // room for 3 bytes: the second letter would be torn
      {u8"Ёж", 3, u8"Ё"},
      {u8"Ёж", 2, ""},            // room for 1 byte: the first letter would be torn
      {u8"a€", 4, u8"a"},         // three-byte character cut after two bytes
      {u8"a€", 5, u8"a€"},
      {u8"a😀", 5, u8"a"},  // four-byte character cut after three bytes
      {"abc", 3, "ab"},           // plain ASCII cuts as text_copy does
      {nullptr, 8, ""},
  };
  for (const Case& c : cases) {
    char dst[16];
    memset(dst, 'x', sizeof dst);
    text_copy_utf8(dst, c.src, c.size);
    EXPECT_STREQ(dst, c.expected) << c.size;
  }
  char untouched[4] = "zz";
  text_copy_utf8(untouched, u8"Ё", 0);
  EXPECT_STREQ(untouched, "zz");
}

TEST(TextAppend, AppendsWithinTheTotalSize) {
  char dst[8] = "abc";
  text_append(dst, "defgh", sizeof dst);
  EXPECT_STREQ(dst, "abcdefg");
  text_append(dst, "x", sizeof dst);  // already full
  EXPECT_STREQ(dst, "abcdefg");
  char small[8] = "ab";
  text_append(small, nullptr, sizeof small);
  EXPECT_STREQ(small, "ab");
  text_append(small, "cd", 3);  // the buffer is said to be smaller than its text
  EXPECT_STREQ(small, "ab");
}

TEST(Text, DupLengthCompareFind) {
  char* copy = text_dup("Зорви");
  EXPECT_STREQ(copy, "Зорви");
  mem_free(copy);
  copy = text_dup(nullptr);
  EXPECT_STREQ(copy, "");
  mem_free(copy);

  EXPECT_EQ(text_length(nullptr), 0);
  EXPECT_EQ(text_length("абв"), 3);  // one byte a letter in Windows-1251
  EXPECT_TRUE(text_equal("abc", "abc"));
  EXPECT_FALSE(text_equal("abc", "abd"));
  EXPECT_TRUE(text_equal(nullptr, ""));
  // Bytes compare unsigned: a Cyrillic letter sorts after every ASCII one.
  EXPECT_GT(text_compare("я", "z"), 0);
  EXPECT_EQ(text_compare_n("abcx", "abcy", 3), 0);
  EXPECT_LT(text_compare_n("abcx", "abcy", 4), 0);

  const char* text = "key=value";
  EXPECT_EQ(text_find_byte(text, '='), text + 3);
  EXPECT_EQ(text_find_byte(text, '#'), nullptr);
  EXPECT_EQ(text_find_byte(nullptr, '='), nullptr);
}

TEST(CaseFolding, LatinAndCyrillicCapitalsOnly) {
  struct Case { unsigned char in, out; } cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['}, {'0', '0'},
      {0xC0, 0xE0},  // А → а
      {0xDF, 0xFF},  // Я → я
      {0xE0, 0xE0}, {0xFF, 0xFF},
      {0xA8, 0xB8},  // Ё → ё
      {0xB8, 0xB8},
      {0xAA, 0xAA},  // Є is left alone
      {0xB2, 0xB2},  // І too
      {0x80, 0x80},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_case(c.in), c.out) << int(c.in);
}

TEST(CaseFolding, EqualLowerAndFind) {
  EXPECT_TRUE(text_equal_nocase("Привет, ЁЖ", "пРИВЕТ, ёж"));
  EXPECT_FALSE(text_equal_nocase("abc", "abcd"));
  EXPECT_FALSE(text_equal_nocase("abcd", "abc"));
  EXPECT_TRUE(text_equal_nocase(nullptr, ""));

  char text[] = "ЁЛКА Hello";
  text_lower(text);
  EXPECT_STREQ(text, "ёлка hello");

  const char* hay = "Добрый ВЕЧЕР, Мир";
  struct Case { const char* word; int at; } cases[] = {
      {"вечер", 7}, {"МИР", 14}, {"", 0}, {"мирок", -1}, {"р,", 11}, {"ррр", -1},
  };
  for (const Case& c : cases) {
    const char* found = text_find_nocase(hay, c.word);
    if (c.at < 0) {
      EXPECT_EQ(found, nullptr) << c.word;
    } else {
      EXPECT_EQ(found, hay + c.at) << c.word;
    }
  }
  // A partial match that backs off must still find the later real one.
  const char* repeat = "aaab";
  EXPECT_EQ(text_find_nocase(repeat, "AAB"), repeat + 1);
  EXPECT_EQ(text_find_nocase(nullptr, "a"), nullptr);
  const char* empty = "";
  EXPECT_EQ(text_find_nocase(empty, ""), empty);
  EXPECT_EQ(text_find_nocase(empty, "a"), nullptr);
}

TEST(ParseInt, SpacesSignDigitsThenStop) {
  struct Case { const char* text; int value; } cases[] = {
      {"  -42abc", -42}, {"", 0}, {nullptr, 0}, {"abc", 0}, {"12", 12}, {"007", 7},
      {"-", 0}, {"- 5", 0}, {"+5", 0}, {"\t5", 0}, {"5 6", 5}, {"-0", 0},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      // Too large for 32 bits: the nearest value, never a wrapped one.
      {"2147483648", INT_MAX}, {"-2147483649", INT_MIN}, {"99999999999999999999999", INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(Numbers, AllDigitsAndIntToText) {
  EXPECT_TRUE(is_all_digits("0123456789"));
  EXPECT_FALSE(is_all_digits(""));
  EXPECT_FALSE(is_all_digits(nullptr));
  EXPECT_FALSE(is_all_digits("12a"));
  EXPECT_FALSE(is_all_digits("-12"));
  EXPECT_FALSE(is_all_digits(" 12"));

  struct Case { int value; int size; const char* text; } cases[] = {
      {0, 16, "0"}, {-1, 16, "-1"}, {123456, 16, "123456"}, {INT_MAX, 16, "2147483647"},
      {INT_MIN, 16, "-2147483648"}, {123456, 4, "123"},
  };
  for (const Case& c : cases) {
    char text[16];
    int_to_text(c.value, text, c.size);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

TEST(ByteBuffer, GrowsFrom256ByDoublingAndKeepsAZeroAfterTheData) {
  ByteBuffer buffer;
  buffer_append(&buffer, "abc", 3);
  EXPECT_EQ(buffer.capacity, 256);
  EXPECT_EQ(buffer.length, 3);
  EXPECT_STREQ(buffer.data, "abc");

  std::string big(300, 'x');
  buffer_append(&buffer, big.data(), 300);  // 303 + 1 needs 512
  EXPECT_EQ(buffer.capacity, 512);
  EXPECT_EQ(buffer.length, 303);
  EXPECT_EQ(buffer.data[303], 0);

  std::string more(1000, 'y');
  buffer_append(&buffer, more.data(), 1000);  // 1304 needs 2048
  EXPECT_EQ(buffer.capacity, 2048);
  EXPECT_EQ(buffer.data[buffer.length], 0);

  buffer_append(&buffer, nullptr, 5);
  buffer_append(&buffer, "zz", 0);
  EXPECT_EQ(buffer.length, 1303);

  buffer_free(&buffer);
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.length, 0);
  EXPECT_EQ(buffer.capacity, 0);
}

TEST(ByteBuffer, ExactFitDoesNotGrow) {
  ByteBuffer buffer;
  std::string bytes(255, 'a');
  buffer_append(&buffer, bytes.data(), 255);  // 255 + terminator = 256
  EXPECT_EQ(buffer.capacity, 256);
  buffer_append(&buffer, "b", 1);
  EXPECT_EQ(buffer.capacity, 512);
  EXPECT_EQ(buffer.data[255], 'b');
  EXPECT_EQ(buffer.data[256], 0);
  buffer_free(&buffer);
}

TEST(ByteBuffer, AppendingItsOwnBytesWhileGrowing) {
  ByteBuffer buffer;
  std::string start(200, 'q');
  start[0] = 'A';
  buffer_append(&buffer, start.data(), 200);
  // The source lies inside the storage that the append reallocates.
  buffer_append(&buffer, buffer.data, buffer.length);
  ASSERT_EQ(buffer.length, 400);
  EXPECT_EQ(buffer.data[0], 'A');
  EXPECT_EQ(buffer.data[200], 'A');
  EXPECT_EQ(std::string(buffer.data + 200, 200), start);
  buffer_free(&buffer);
}

TEST(ByteBuffer, ConsumeClearAndText) {
  ByteBuffer buffer;
  buffer_append_text(&buffer, "line one\nline two\n");
  buffer_consume(&buffer, 9);
  EXPECT_STREQ(buffer.data, "line two\n");
  EXPECT_EQ(buffer.length, 9);
  buffer_consume(&buffer, 100);
  EXPECT_EQ(buffer.length, 0);
  EXPECT_STREQ(buffer.data, "");
  buffer_append_text(&buffer, "again");
  int capacity = buffer.capacity;
  buffer_clear(&buffer);
  EXPECT_EQ(buffer.length, 0);
  EXPECT_EQ(buffer.capacity, capacity);
  EXPECT_STREQ(buffer.data, "");
  buffer_free(&buffer);

  ByteBuffer empty;
  buffer_consume(&empty, 3);
  buffer_clear(&empty);
  buffer_append_text(&empty, nullptr);
  EXPECT_EQ(empty.data, nullptr);
  buffer_free(&empty);
}

// What a buffer gave up is zeroed in its storage: a sent sign-in line (and
// its password) must not stay behind the data.
TEST(ByteBuffer, BytesGivenUpLeaveNothingBehind) {
  struct Case {
    const char* name;
    int consume;  // -1: clear
  };
  const Case cases[] = {{"consume_part", 9}, {"consume_all", 16}, {"consume_more", 100}, {"clear", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer;
    buffer_append_text(&buffer, "LOGIN\tt1\tsecret\n");
    int before = buffer.length;
    if (c.consume < 0) buffer_clear(&buffer);
    else buffer_consume(&buffer, c.consume);
    for (int i = buffer.length; i <= before; i++) EXPECT_EQ(buffer.data[i], 0) << "byte " << i;
    buffer_free(&buffer);
  }
}

}  // namespace
