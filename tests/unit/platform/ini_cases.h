// The INI behaviour both backends must share, as one table: the native
// build runs it against the posix reader/writer, the Windows build against
// the profile functions under Wine. A case whose result differs between
// the two is a fault of the posix backend.
#pragma once

// Holds INI behaviour as plain data: the text of a file, at most one write, and the reads expected
// afterwards. An IniCase ties one IniWrite to its IniRead entries, and the test that walks the
// table creates the file, applies the write and then reads in order. Null pointers carry meaning
// throughout, so rows can leave out what they do not use and rely on zero initialisation. Integer
// reads have a smaller table of their own, where one key line is appended to the content. The
// expected text also fixes the length the read must return.
struct IniRead {
  const char* section;
  const char* key;
  const char* fallback;
  const char* expected;
};

// Rows that only read put {} here, which leaves all three pointers null. A null value and an empty
// one differ: after deletion a read gives the fallback, while after writing "" the key remains and
// the read gives "".
struct IniWrite {
  const char* section;  // null: no write in this case
  const char* key;
  const char* value;    // null deletes the key
};

// Rows fill this by position, so reordering or inserting a field means editing every row.
struct IniCase {
  // Becomes part of the generated test name, so it must be unique in its table and made of ASCII
  // letters and digits.
  const char* name;
  const char* content;  // the file before the case; null: no file at all
  IniWrite write;
  // Unused entries are zeroed, and the first null section ends the list, so a row must not leave a
  // gap between reads.
  IniRead reads[3];     // up to three reads after the write
};

// One integer read of Port in [Net]; the section and key are fixed by the test, not by the row.
struct IniIntCase {
  const char* name;
  // Null means that no file is created, and value_line is then ignored. Otherwise the text must
  // end with a line break, because value_line is joined straight on to it.
  const char* content;
  const char* value_line;  // "Port=..." under [Net], or null for no file
  // Differs from expected wherever the stored value should win, so a wrongly used fallback shows
  // up.
  int fallback;
  int expected;
};

// Several rows pin down less obvious rules. Only the first section of a name is searched: z in the
// second [A] reads as "dflt". One matching pair of quotes is removed after trimming, so spaces
// inside the quotes survive, while a lone or mixed quote stays. An empty value counts as present.
// The fallback loses its trailing spaces too, "abc  " giving "abc". On writing, CR and LF each
// become a space, so "a\r\nPort=9" is stored as one value, "a  Port=9".
static const IniCase INI_CASES[] = {
    {"MissingFileGivesFallback", nullptr, {}, {{"Net", "Host", "fallback", "fallback"}}},
    {"MissingKeyGivesFallback", "[Net]\r\nPort=1\r\n", {}, {{"Net", "Host", "dflt", "dflt"}}},
    {"MissingSectionGivesFallback", "[Main]\r\nHost=x\r\n", {}, {{"Net", "Host", "dflt", "dflt"}}},
    {"NamesIgnoreCaseOfCaller", "[Net]\r\nHost=a.example\r\n", {},
     {{"NET", "HOST", "", "a.example"}, {"net", "host", "", "a.example"}}},
    {"NamesIgnoreCaseOfFile", "[nEt]\r\nhOsT=b\r\n", {}, {{"Net", "Host", "", "b"}}},
    {"PrefixOfNameDoesNotMatch", "[Network]\r\nHost=x\r\n[Net]\r\nHostName=y\r\n", {},
     {{"Net", "Host", "dflt", "dflt"}}},
    {"SpacesAroundKeyAndValue", "[Net]\r\n  Host   =   spaced value  \r\n", {}, {{"Net", "Host", "", "spaced value"}}},
    {"TabsAroundKeyAndValue", "[Net]\r\nHost\t=\tv\t\r\n", {}, {{"Net", "Host", "", "v"}}},
    {"DoubleQuotesStripped", "[Net]\r\nHost=\"  quoted  \"\r\n", {}, {{"Net", "Host", "", "  quoted  "}}},
    {"SingleQuotesStripped", "[Net]\r\nHost='x y'\r\n", {}, {{"Net", "Host", "", "x y"}}},
    {"UnmatchedQuoteKept", "[Net]\r\nHost=\"open\r\n", {}, {{"Net", "Host", "", "\"open"}}},
    {"MixedQuotesKept", "[Net]\r\nHost=\"x'\r\n", {}, {{"Net", "Host", "", "\"x'"}}},
    {"QuotesInsideKept", "[Net]\r\nHost=a \"b\" c\r\n", {}, {{"Net", "Host", "", "a \"b\" c"}}},
    {"EmptyValueIsNotFallback", "[Net]\r\nHost=\r\n", {}, {{"Net", "Host", "dflt", ""}}},
    {"EqualsInsideValue", "[Net]\r\nGateway=http://a/?x=1&y=2\r\n", {},
     {{"Net", "Gateway", "", "http://a/?x=1&y=2"}}},
    {"LineFeedOnlyFile", "[Net]\nHost=lf\nPort=2\n", {}, {{"Net", "Host", "", "lf"}, {"Net", "Port", "", "2"}}},
    {"LastLineWithoutLineEnd", "[Net]\r\nHost=last", {}, {{"Net", "Host", "", "last"}}},
    {"CommentLineIsNotTheKey", "[Net]\r\n;Host=commented\r\nHost=real\r\n", {}, {{"Net", "Host", "", "real"}}},
    {"FirstOfRepeatedKeys", "[A]\r\nx=1\r\nx=2\r\n", {}, {{"A", "x", "", "1"}}},
    {"KeyInSecondSectionOfSameName", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[A]\r\nz=3\r\n", {},
     {{"A", "x", "", "1"}, {"A", "z", "dflt", "dflt"}, {"B", "y", "", "2"}}},
    {"CyrillicValue", "[Main]\r\nStatusText=Привет, мир\r\n", {}, {{"Main", "StatusText", "", "Привет, мир"}}},
    {"SpacesInsideKeyKept", "[Net]\r\nProxy Host = p.example\r\n", {}, {{"Net", "Proxy Host", "", "p.example"}}},
    {"CallerSpacesAroundNamesIgnored", "[Net]\r\nHost=x\r\n", {}, {{" Net ", " Host ", "", "x"}}},
    {"SpacesInsideBrackets", "[ Net ]\r\nHost=x\r\n", {}, {{"Net", "Host", "dflt", "x"}}},
    {"OnlyQuotesGiveEmpty", "[Net]\r\nHost=\"\"\r\n", {}, {{"Net", "Host", "dflt", ""}}},
    {"LoneQuoteKept", "[Net]\r\nHost=\"\r\n", {}, {{"Net", "Host", "", "\""}}},
    {"KeysBeforeAnySectionBelongToNone", "Host=top\r\n[Net]\r\nPort=1\r\n", {}, {{"Net", "Host", "dflt", "dflt"}}},
    {"FallbackLosesTrailingSpaces", nullptr, {}, {{"Net", "Host", "abc  ", "abc"}}},

    {"WriteCreatesFile", nullptr, {"Net", "Host", "made"}, {{"Net", "Host", "", "made"}}},
    {"WriteReplacesKeepingOthers", "[Net]\r\nHost=old\r\nPort=1\r\n", {"NET", "host", "new"},
     {{"Net", "Host", "", "new"}, {"Net", "Port", "", "1"}}},
    {"NullValueDeletesKey", "[Net]\r\nHost=old\r\nPort=1\r\n", {"Net", "Host", nullptr},
     {{"Net", "Host", "dflt", "dflt"}, {"Net", "Port", "", "1"}}},
    {"DeletingMissingKeyKeepsFile", "[Net]\r\nPort=1\r\n", {"Net", "Host", nullptr},
     {{"Net", "Port", "", "1"}, {"Net", "Host", "dflt", "dflt"}}},
    {"NewKeyJoinsItsSection", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", {"A", "z", "3"},
     {{"A", "z", "", "3"}, {"A", "x", "", "1"}, {"B", "y", "", "2"}}},
    {"NewSectionKeepsOthers", "[A]\r\nx=1\r\n", {"B", "y", "2"}, {{"B", "y", "", "2"}, {"A", "x", "", "1"}}},
    {"WrittenSpacesDropped", nullptr, {"Net", "Host", "  padded  "}, {{"Net", "Host", "", "padded"}}},
    {"WrittenQuotesStrippedOnRead", nullptr, {"Net", "Host", "\"  q  \""}, {{"Net", "Host", "", "  q  "}}},
    {"CyrillicRoundTrip", "[Main]\r\nLogin=1\r\n", {"Main", "StatusText", "Привет, мир"},
     {{"Main", "StatusText", "", "Привет, мир"}, {"Main", "Login", "", "1"}}},
    {"CyrillicSectionName", nullptr, {"Группа", "k", "v"}, {{"Группа", "k", "", "v"}}},
    {"DeletingLastKeyKeepsSection", "[Net]\r\nHost=x\r\n[Main]\r\nLogin=1\r\n", {"Net", "Host", nullptr},
     {{"Net", "Host", "dflt", "dflt"}, {"Main", "Login", "", "1"}}},
    {"WriteThenReadOtherCase", "[Ui]\r\nTabs=1\r\n", {"UI", "TABS", "0"}, {{"ui", "tabs", "", "0"}}},
    {"WriteEmptyValue", "[Net]\r\nHost=x\r\n", {"Net", "Host", ""}, {{"Net", "Host", "dflt", ""}}},
    {"WriteIntoRepeatedSection", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[A]\r\nz=3\r\n", {"A", "w", "4"},
     {{"A", "w", "", "4"}, {"A", "x", "", "1"}, {"B", "y", "", "2"}}},
    // A line break in a value must not smuggle a key into the file.
    {"LineBreakInValueCannotAddKey", "[Net]\r\nHost=h\r\n", {"Net", "Host", "a\r\nPort=9"},
     {{"Net", "Port", "dflt", "dflt"}, {"Net", "Host", "", "a  Port=9"}}},
};

// Parsing takes a leading number and stops at the first other character: "12abc" gives 12 and
// "abc" gives 0, not the fallback. The fallback of 7 is returned for an empty value, and 42 for an
// absent key or file. Quotes are stripped before parsing, so "15" in quotes gives 15.
static const IniIntCase INI_INT_CASES[] = {
    {"MissingFile", nullptr, nullptr, 42, 42},
    {"MissingKey", "[Net]\r\nHost=x\r\n", nullptr, 42, 42},
    {"Plain", "[Net]\r\n", "Port=5190", 7, 5190},
    {"Negative", "[Net]\r\n", "Port=-1", 7, -1},
    {"PlusSign", "[Net]\r\n", "Port=+5", 7, 5},
    {"Spaces", "[Net]\r\n", "Port=  77  ", 7, 77},
    {"TrailingText", "[Net]\r\n", "Port=12abc", 7, 12},
    {"NotANumber", "[Net]\r\n", "Port=abc", 7, 0},
    {"EmptyGivesFallback", "[Net]\r\n", "Port=", 7, 7},
    {"Quoted", "[Net]\r\n", "Port=\"15\"", 7, 15},
    {"KeyCase", "[net]\r\n", "PORT=8", 7, 8},
};
