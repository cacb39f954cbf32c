/*
 * Runs base64_encode and base64_decode through two wrappers that hand them a buffer pre-filled
 * with 0x55 bytes. The encode wrapper demands a terminator at the returned length, and the decode
 * wrapper demands that the bytes past the given size stay as they were, so tests built on them
 * check those bounds along with the text. The cases cover known pairs, round trips, tolerated
 * characters and buffers that are too short.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string encode(const std::string& bytes, int size = 256) {
  std::string out(static_cast<size_t>(size), '\x55');
  int n = base64_encode(bytes.data(), static_cast<int>(bytes.size()), &out[0], size);
  EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  return out.substr(0, static_cast<size_t>(n));
}

std::string decode(const char* text, int size = 256) {
  // Eight guard bytes sit past the size the decoder is told; they also keep the buffer usable when
  // size is 0.
  std::string out(static_cast<size_t>(size) + 8, '\x55');
  int n = base64_decode(text, &out[0], size);
  EXPECT_LE(n, size);
  for (size_t i = static_cast<size_t>(size); i < out.size(); i++) EXPECT_EQ(out[i], '\x55') << "wrote past size";
  return out.substr(0, static_cast<size_t>(n));
}

TEST(Base64, KnownVectorsBothWays) {
  struct Case { const char* bytes; const char* text; } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.bytes), c.text);
    EXPECT_EQ(decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, EveryByteValueRoundTripsAtEveryLength) {
  std::string all;
  for (int i = 0; i < 256; i++) all += static_cast<char>(255 - i);
  // Lengths 0 to 16 are each tried, then the step grows: 16 goes to 18, 32 to 35.
  for (size_t n = 0; n <= all.size(); n += 1 + n / 16) {
    std::string bytes = all.substr(0, n);
    std::string text = encode(bytes, 512);
    // Four characters for each started group of three bytes: n = 4 gives 6 / 3 * 4 = 8.
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(decode(text.c_str(), 512), bytes) << n;
  }
}

TEST(Base64, DecodeAcceptsBothAlphabetsAndSkipsEverythingElse) {
  // The explicit length keeps the zero byte in the middle from ending the string.
  const std::string bytes("\xFB\xFF\xBE\x00\x10\x83", 6);
  ASSERT_EQ(encode(bytes), "+/++ABCD");
  struct Case { const char* text; } cases[] = {
      {"+/++ABCD"}, {"-_--ABCD"}, {"+_-+ABCD"},  // standard, URL-safe, mixed
      {"+/++\r\nABCD\r\n"}, {" +/+ +AB CD "}, {"+/++\tA\nB\nC\nD=="}, {"+/++AB#CD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.text), bytes) << c.text;

  // Line breaks inside a long text change nothing.
  std::string long_bytes;
  for (int i = 0; i < 300; i++) long_bytes += static_cast<char>(i * 7);
  std::string text = encode(long_bytes, 512);
  std::string wrapped;
  for (size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
  EXPECT_EQ(decode(wrapped.c_str(), 512), long_bytes);
}

TEST(Base64, DecodeDropsWhatDoesNotFit) {
  // Decoding cuts by the byte, even inside a group: "foo" and then the first byte of "bar".
  EXPECT_EQ(decode("Zm9vYmFy", 4), "foob");
  EXPECT_EQ(decode("Zm9vYmFy", 1), "f");
  EXPECT_EQ(decode("Zm9vYmFy", 0), "");
  EXPECT_EQ(decode(nullptr, 8), "");
  // A last group that cannot make a byte gives none.
  EXPECT_EQ(decode("Zm9vY"), "foo");
  EXPECT_EQ(decode("===="), "");
}

TEST(Base64, EncodeStopsBeforeAGroupThatWouldNotFit) {
  // The size includes the terminator: two groups need 9 bytes, one needs 5, and 4 leaves only an
  // empty text.
  struct Case { int size; const char* text; } cases[] = {
      {9, "Zm9vYmFy"}, {8, "Zm9v"}, {5, "Zm9v"}, {4, ""}, {1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encode("foobar", c.size), c.text) << c.size;
  char untouched = 'X';
  // With size 0 not even a terminator may be written. The wrapper cannot test this, because it
  // reads the byte at the returned length.
  EXPECT_EQ(base64_encode("abc", 3, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'X');
}

}  // namespace
