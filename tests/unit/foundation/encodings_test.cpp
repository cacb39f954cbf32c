// The two conversions, checked against the system's own Windows-1251
// tables: iconv natively, MultiByteToWideChar/WideCharToMultiByte under
// Wine. u8"..." literals are wire text, plain ones local text.
#include "foundation/text.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// ---- The system's view of the code page ---------------------------------------

#if defined(_WIN32)
int system_to_unicode(unsigned char byte) {
  char in = static_cast<char>(byte);
  WCHAR out = 0;
  // The flag makes the call fail on an invalid byte instead of returning a substitute. Both builds
  // use -1 for "no character".
  if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) return -1;
  return out;
}
int system_to_cp1251(uint32_t cp) {
  if (cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;  // the code page has none of these
  if (cp == 0x98) return -1;  // Windows parks the empty byte 0x98 on U+0098; it is no character
  WCHAR in = static_cast<WCHAR>(cp);
  char out = 0;
  BOOL used_default = FALSE;
  // Without WC_NO_BEST_FIT_CHARS Windows may choose a look-alike letter, and without used_default
  // its replacement character would pass for a real mapping.
  if (WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, &in, 1, &out, 1, nullptr, &used_default) != 1) return -1;
  if (used_default) return -1;
  return static_cast<unsigned char>(out);
}
#else
// One descriptor for each direction; iconv_open takes the target encoding first and the source
// second. Naming the byte order keeps a byte order mark out of the output.
struct Iconv {
  iconv_t to_unicode = iconv_open("UTF-32LE", "CP1251");
  iconv_t to_local = iconv_open("CP1251", "UTF-32LE");
  ~Iconv() {
    iconv_close(to_unicode);
    iconv_close(to_local);
  }
};
// Opened on first use and kept until the program exits, because the code point test converts over
// a million values and should not reopen iconv for each.
Iconv& system_iconv() {
  static Iconv converters;
  return converters;
}
int system_to_unicode(unsigned char byte) {
  char in = static_cast<char>(byte);
  unsigned char out[4];
  char* pin = &in;
  char* pout = reinterpret_cast<char*>(out);
  size_t in_left = 1, out_left = 4;
  iconv_t cd = system_iconv().to_unicode;
  // A call with null buffers resets the descriptor, so a conversion that failed earlier leaves no
  // state behind for this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &pin, &in_left, &pout, &out_left) == static_cast<size_t>(-1) || out_left != 0) return -1;
  // Lowest byte first, as UTF-32LE stores it: 16 04 00 00 becomes 0x0416.
  return out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
}
int system_to_cp1251(uint32_t cp) {
  unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                         static_cast<unsigned char>(cp >> 16), static_cast<unsigned char>(cp >> 24)};
  char out[4];
  char* pin = reinterpret_cast<char*>(in);
  char* pout = out;
  size_t in_left = 4, out_left = sizeof out;
  iconv_t cd = system_iconv().to_local;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &pin, &in_left, &pout, &out_left) == static_cast<size_t>(-1)) return -1;
  // A single output byte is the only result that counts as a mapping.
  if (sizeof out - out_left != 1) return -1;
  return static_cast<unsigned char>(out[0]);
}
#endif

// Plain UTF-8 encoding of any value up to 21 bits, surrogates included, so
// that the decoder meets every form a server could send.
std::string utf8_of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The top four bits go into the lead byte and six into each byte after it: U+2116 gives E2 84
    // 96.
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Converts wire text to local text and checks the terminator at the returned length; the 0x55 fill
// makes a missing one visible. The size counts the terminator and must be at least 1, since that
// byte is read.
std::string local(const char* utf8, int size = 8200) {
  std::string out(static_cast<size_t>(size), '\x55');
  int n = utf8_to_local(&out[0], size, utf8);
  EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  return out.substr(0, static_cast<size_t>(n));
}

// The opposite direction to local(), with the same terminator check and the same lower bound on
// size.
std::string wire(const char* text, int size = 8200) {
  std::string out(static_cast<size_t>(size), '\x55');
  int n = local_to_utf8(&out[0], size, text);
  EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  return out.substr(0, static_cast<size_t>(n));
}

// Shows bytes as hex so that a mismatch can be read whatever encoding the terminal uses. Looping
// with unsigned char prints 0xE0 as "E0", not as a sign-extended value.
std::string hex(const std::string& bytes) {
  std::string out;
  char part[4];
  for (unsigned char c : bytes) {
    snprintf(part, sizeof part, "%02X ", c);
    out += part;
  }
  return out;
}

// ---- Windows-1251 table --------------------------------------------------------

TEST(Cp1251, EveryByteMatchesTheSystemCodePage) {
  for (int b = 1; b < 256; b++) {
    if (b == 0x98) continue;  // no character; checked below
    int cp = cp1251_to_unicode(static_cast<unsigned char>(b));
    EXPECT_EQ(cp, system_to_unicode(static_cast<unsigned char>(b))) << std::hex << b;
    // The reverse lookup starts from the code point just found, so the two functions are shown to
    // undo each other for every byte tested.
    EXPECT_EQ(unicode_to_cp1251(static_cast<uint32_t>(cp)), b) << std::hex << b;
  }
  EXPECT_EQ(cp1251_to_unicode(0x98), -1);
  EXPECT_EQ(unicode_to_cp1251(0x4E2D), -1);
}

TEST(LocalToUtf8, EveryByteRoundTripsAndMatchesTheSystem) {
  for (int b = 1; b < 256; b++) {
    if (b == 0x98) continue;
    char text[2] = {static_cast<char>(b), 0};
    std::string utf8 = wire(text);
    // The expected text comes from the system table and utf8_of, not from the converters under
    // test, so an error shared by both directions would still show.
    EXPECT_EQ(utf8, utf8_of(static_cast<uint32_t>(system_to_unicode(static_cast<unsigned char>(b))))) << std::hex << b;
    EXPECT_EQ(local(utf8.c_str()), std::string(text)) << std::hex << b;
  }
  EXPECT_EQ(wire("a\x98z"), "a?z");
}

// ---- UTF-8 to local: every code point ---------------------------------------------

unsigned char expected_local(uint32_t cp) {
  if (cp == 0x2028 || cp == 0x2029) return '\n';
  // The system's own mapping takes precedence over the substitutes below, which serve only
  // characters the code page lacks.
  int system = system_to_cp1251(cp);
  if (system >= 0) return static_cast<unsigned char>(system);
  if (cp == 0x2015) return 0x97;
  // The upper range has no end, so values beyond Unicode become '*' as well: U+1F600 gives '*',
  // while U+1EFFF falls through to '?'.
  if ((cp >= 0x2600 && cp <= 0x27FF) || cp > 0x1EFFF) return '*';
  if (cp == 0x2192) return '>';
  if (cp == 0x2190) return '<';
  if (cp == 0x2212) return '-';
  return '?';
}

TEST(Utf8ToLocal, EveryCodePointMapsAsTheTableSays) {
  int failures = 0;
  // Zero is left out because it would end the input string; 0x1FFFFF is the largest value a
  // four-byte form can hold. Stopping at 20 failures keeps a broken table from flooding the log.
  for (uint32_t cp = 1; cp <= 0x1FFFFF && failures < 20; cp++) {
    if (cp > 0x10FFFF && cp % 4096 != 0) continue;  // beyond Unicode a sample is enough
    std::string in = utf8_of(cp);
    char out[8];
    int n = utf8_to_local(out, sizeof out, in.c_str());
    unsigned char want = expected_local(cp);
    // One code point must give exactly one local byte, whether it took one input byte or four.
    if (n != 1 || static_cast<unsigned char>(out[0]) != want) {
      ADD_FAILURE() << "U+" << std::hex << cp << " gave " << hex(std::string(out, static_cast<size_t>(n)))
                    << "want " << int(want);
      failures++;
    }
  }
}

TEST(Utf8ToLocal, NamedCases) {
  struct Case { const char* utf8; const char* local; } cases[] = {
      {u8"Ёлка", "\xA8\xEB\xEA\xE0"},
      {u8"Привет, world", "Привет, world"},
      {u8"\U0001F600", "*"},        // emoji
      {u8"\u263A", "*"},             // a dingbat
      {u8"\u4E2D", "?"},             // a Chinese character
      {u8"a\u2192b\u2190c\u2212d", "a>b<c-d"},
      {u8"\u2116 \u00AB\u00BB \u2014\u2015", "\xB9 \xAB\xBB \x97\x97"},
      {u8"one\u2028two\u2029", "one\ntwo\n"},
      {u8"\u20AC\u2122", "\x88\x99"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(local(c.utf8)), hex(c.local)) << c.utf8;
}

TEST(Utf8ToLocal, BrokenSequencesBecomeQuestionMarks) {
  // An abandoned or over-long sequence yields one question mark as a whole, while stray bytes
  // yield one each, hence five for the five-byte form. Some literals are split because "\xD0A"
  // would be read as a single hex escape.
  struct Case { const char* utf8; const char* local; } cases[] = {
      {"\xD0" "A", "?A"},              // a lead byte and then an ASCII letter
      {"\xD0", "?"},                   // cut off at the end
      {"\xE2\x86" "x", "?x"},          // a three-byte sequence cut after two
      {"\xF0\x9F\x98" "\xD0\x91", "?\xC1"},  // the breaking byte starts the next character
      {"\x80" "a", "?a"},              // a continuation byte where a character starts
      {"\xBF\xBF", "??"},
      {"\xF8\x88\x80\x80\x80", "?????"},  // no five-byte forms
      {"\xFF\xFE", "??"},
      // Over-long forms never turn into ASCII (or into an early end).
      {"\xC0\xAF", "?"}, {"\xC0\x80" "z", "?z"}, {"\xE0\x80\xAF", "?"}, {"\xF0\x80\x80\xAF", "?"},
      {"\xC1\xBF", "?"},
      {"\xED\xA0\x80", "?"},           // a UTF-16 surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(hex(local(c.utf8)), hex(c.local)) << hex(c.utf8);
}

TEST(Utf8ToLocal, StopsAtTheBufferSize) {
  // The size is that of the local output and counts the terminator: 3 leaves room for two letters,
  // although the same two take four bytes in UTF-8.
  struct Case { const char* utf8; int size; const char* local; } cases[] = {
      {u8"абв", 3, "аб"}, {u8"абв", 4, "абв"}, {u8"абв", 1, ""}, {"abc", 2, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(local(c.utf8, c.size), c.local) << c.size;
  char untouched[2] = {'X', 'X'};
  // Called directly because local() reads the byte at the returned length, and with size 0 there
  // is none.
  EXPECT_EQ(utf8_to_local(untouched, 0, "abc"), 0);
  EXPECT_EQ(untouched[0], 'X');
  EXPECT_EQ(local(nullptr), "");
}

TEST(LocalToUtf8, ACharacterThatDoesNotFitEndsTheOutput) {
  struct Case { const char* text; int size; const char* utf8; } cases[] = {
      {"aЖ", 3, "a"},           // Ж needs two bytes, one is left
      {"aЖ", 4, u8"aЖ"},
      {"a\xB9", 4, "a"},        // № needs three
      {"a\xB9", 5, u8"a\u2116"},
      {"abc", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(wire(c.text, c.size)), hex(c.utf8)) << c.size;
  EXPECT_EQ(wire(nullptr), "");
}

TEST(RotatingBuffers, AResultLastsForTheNextConversionsOfItsDirection) {
  // The count is how many buffers a direction rotates through, so a result outlives count - 1
  // further conversions and is overwritten by the one after.
  struct Direction { const char* (*convert)(const char*); int count; } directions[] = {
      {from_utf8, 8}, {to_utf8, 4},
  };
  for (const Direction& d : directions) {
    const char* first = d.convert("first");
    const char* seen[8] = {first};
    for (int i = 1; i < d.count; i++) {
      seen[i] = d.convert("other");
      for (int j = 0; j < i; j++) EXPECT_NE(seen[i], seen[j]);
    }
    EXPECT_STREQ(first, "first");  // still valid after count - 1 more
    const char* wrapped = d.convert("again");
    // Equal pointers show that the ring has come round; the old result now reads as the new text
    // because it is the same memory.
    EXPECT_EQ(wrapped, first);     // the next one takes its buffer
    EXPECT_STREQ(first, "again");
  }
  EXPECT_STREQ(from_utf8(u8"Ёж"), "Ёж");
  EXPECT_STREQ(to_utf8("Ёж"), u8"Ёж");
}

TEST(RotatingBuffers, LongTextIsCutToTheBuffer) {
  std::string long_text(10000, 'a');
  // 8199 bytes of text and the terminator make 8200.
  EXPECT_EQ(text_length(from_utf8(long_text.c_str())), 8199);
  std::string cyrillic(5000, '\xE0');  // 5000 letters "а", two UTF-8 bytes each
  const char* utf8 = to_utf8(cyrillic.c_str());
  // An 8200th byte is needed for the terminator, and the 8199th alone would hold half a letter, so
  // 4099 letters of two bytes remain.
  EXPECT_EQ(text_length(utf8), 8198);  // whole characters only
  EXPECT_EQ(utf8_length(utf8), 4099);
}

TEST(Utf8Length, CountsEveryByteThatIsNotAContinuation) {
  EXPECT_EQ(utf8_length(u8"Ёлка"), 4);
  EXPECT_EQ(utf8_length(u8"a\U0001F600b"), 3);
  // Stray continuation bytes count for nothing, so only the "a" is left.
  EXPECT_EQ(utf8_length("\x80\x80" "a"), 1);
  EXPECT_EQ(utf8_length(""), 0);
  EXPECT_EQ(utf8_length(nullptr), 0);
}

}  // namespace
