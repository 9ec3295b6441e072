// Texts and text arrays: positions from 1, -1 for "not found", double-byte units stepped
// over as a whole. Double-byte fixtures are written as byte escapes.
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Two double-byte characters: D6 D0 and CE C4.
constexpr char k_two_chars[] = "\xD6\xD0\xCE\xC4";

// Runs the text routines over tables of small cases and compares each result with a written-out
// value. The rule behind most tables is that a lead byte takes the byte after it along as one
// unit, so a match may not begin on that second byte even when it looks like a letter, comma or
// quote. FindCase rows serve both search directions, and SplitCase rows serve both text_split and
// the piecewise walk of TextPieces, which must agree. Slicing, text_replace_at and text_compare
// work on plain bytes instead.
struct FindCase {
  const char* name;
  std::string t;
  std::string s;
  int start;
  bool ignore_case;
  int expected;
};

// A start below 1 counts as 1, and the result is counted from the beginning of the text, not from
// start: "abc" sought in "abcabc" from 2 gives 4. An empty s gives 1 for any start inside the
// text, so starts 2 and 3 in "abc" both give 1 and start 4 gives -1. Alignment is judged from
// start onwards: in D6 D0 CE C4 a walk from 2 takes D0 CE as a unit and finds it there, while a
// walk from 1 does not.
TEST(TextFind, FollowsPositionsAndUnitRules) {
  const std::vector<FindCase> cases = {
      {"after start", "abc", "b", 3, false, -1},
      {"start 0 counts as 1", "abc", "b", 0, false, 2},
      {"start 1", "abc", "b", 1, false, 2},
      {"negative start", "abc", "b", -7, false, 2},
      {"position counted from the beginning", "abcabc", "abc", 2, false, 4},
      {"at the start position", "abcabc", "c", 3, false, 3},
      {"empty s inside", "abc", "", 2, false, 1},
      {"empty s at the last byte", "abc", "", 3, false, 1},
      {"empty s beyond the end", "abc", "", 4, false, -1},
      {"start beyond the end", "abc", "c", 4, false, -1},
      {"anything in the empty text", "", "a", 1, false, -1},
      {"empty in the empty text", "", "", 1, false, -1},
      {"s longer than t", "ab", "abc", 1, false, -1},
      {"match at the very end", "xxab", "ab", 1, false, 3},
      {"second byte of a unit is no candidate", k_two_chars, "\xD0\xCE", 1, false, -1},
      {"unit-aligned double-byte match", k_two_chars, "\xCE\xC4", 1, false, 3},
      {"ASCII trail byte is not a candidate",
       "\xB0"
       "a",
       "a", 1, false, -1},
      {"ASCII after a double-byte unit",
       "\xB0"
       "aa",
       "a", 1, false, 3},
      {"dense units keep their alignment", "\xD6\xD0\xD6\xD0\xD6\xD0", "\xD0\xD6", 1, false, -1},
      {"long ASCII run before a unit", "0123456789abcdef\xD6xx", "x", 1, false, 19},
      {"long ASCII run, trail byte skipped", "0123456789abcdef\xD6x", "x", 1, false, -1},
      {"walk begins at the start position", k_two_chars, "\xD0\xCE", 2, false, 2},
      {"lead byte at the end stops the scan", "ab\xB0", "\xB0", 1, false, -1},
      {"ignore case matches ASCII letters", "ACCEPT: */*", "accept: ", 1, true, 1},
      {"case matters without ignore case", "ACCEPT: */*", "accept: ", 1, false, -1},
      {"ignore case with a letter later", "xxAbC", "aBc", 1, true, 3},
      {"ignore case with a non-letter first byte", "1a2A", "2a", 1, true, 3},
      {"full-width letters are not folded", "\xA3\xC1", "\xA3\xE1", 1, true, -1},
      {"ignore case skips trail bytes", "\x81\x41", "a", 1, true, -1},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(text_find(c.t, c.s, c.start, c.ignore_case), c.expected) << c.name;
  }
}

// Texts of eight bytes and more, which the search walks a word of eight bytes at a time: the
// unit rules hold inside a word and where a unit or a match spans two words.
TEST(TextFind, KeepsTheUnitRulesInLongTexts) {
  // Positions here are chosen around the borders after bytes 8 and 16. In "abcdefg", B0, "xyx" the
  // lead byte is byte 8 and claims the x at 9 in the next word, so the first x that counts is at
  // 11. A search that forgot the pending lead byte at the border would give 9.
  const std::vector<FindCase> cases = {
      {"trail byte inside the first word",
       "\xB0"
       "abcdefgha",
       "a", 1, false, 10},
      {"trail byte inside a later word",
       "01234567\xB0"
       "abcdefga",
       "a", 1, false, 17},
      {"match as the eighth byte", "abcdefgX", "X", 1, false, 8},
      {"match as the ninth byte", "abcdefghX", "X", 1, false, 9},
      {"lead byte ends a word, its trail begins the next",
       "abcdefg\xB0"
       "xyx",
       "x", 1, false, 11},
      {"double-byte match across two words", "abcdefg\xCE\xC4", "\xCE\xC4", 1, false, 8},
      {"match across two words", "abcdefgXYZ", "XYZ", 1, false, 8},
      {"the other case of the first letter, in a later word", "0123456789AbCdef", "abcd", 1, true, 11},
      {"lower case sought, upper case found", "xxxxxxxxXYZ", "xyz", 1, true, 9},
      {"upper case sought, lower case found", "XXXXXXXXxyz", "XYZ", 1, true, 9},
      {"lead byte at the end of a long text", "0123456789abcdef\xB0", "\xB0", 1, false, -1},
      {"start inside a long text", "a0123456789ABCDEFa", "a", 2, false, 18},
      {"start on a trail byte walks from there", "abcdefg\xB0xyz", "x", 9, false, 9},
      {"a lead byte in every word",
       "\xB0"
       "a1234567\xB0"
       "a1234567\xB0"
       "a",
       "a", 1, false, -1},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(text_find(c.t, c.s, c.start, c.ignore_case), c.expected) << c.name;
  }
  // All three x bytes are second bytes of a unit, so there is no match at all; looking backwards
  // for the byte alone would wrongly give the last one.
  EXPECT_EQ(text_find_last("\xB0"
                           "x1234567\xB0"
                           "x1234567\xB0"
                           "x",
                           "x", false),
            -1);
  // The x at 10 belongs to the lead byte at 9, but the x at 18 follows seven plain digits and
  // stands alone.
  EXPECT_EQ(text_find_last("x1234567\xB0"
                           "x1234567x",
                           "x", false),
            18);
  // Split and replace keep to the same units: the first comma, and below it the first quote,
  // belong to B0 and stay in the text.
  EXPECT_EQ(text_split("\xB0,12345678,a", ","), (std::vector<std::string>{"\xB0,12345678", "a"}));
  EXPECT_EQ(text_replace("\xB0\"12345678\"", "\"", ""), "\xB0\"12345678");
}

// text_find_last takes no start, so the start column is only filler in these rows. The last match
// may overlap an earlier one: "aa" in "aaa" gives 2, where replacing from the left would use the
// match at 1. An empty s gives 1, not the end of the text.
TEST(TextFindLast, GivesTheLastUnitAlignedMatch) {
  const std::vector<FindCase> cases = {
      {"last of two", "axbx", "x", 1, false, 4},
      {"overlapping candidates", "aaa", "aa", 1, false, 2},
      {"trail byte skipped", "x\xB0x", "x", 1, false, 1},
      {"ignore case", "AxaX", "x", 1, true, 4},
      {"case kept", "AxaX", "X", 1, false, 4},
      {"none", "abc", "d", 1, false, -1},
      {"empty s", "abc", "", 1, false, 1},
      {"empty t", "", "a", 1, false, -1},
      {"double-byte", "\xCE\xC4z\xCE\xC4", "\xCE\xC4", 1, false, 4},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(text_find_last(c.t, c.s, c.ignore_case), c.expected) << c.name;
  }
}

// Counts beyond the text are cut to what is there, and zero or negative counts give an empty text.
// text_mid does not raise position 0 to 1 as the searches do: it gives an empty text.
TEST(TextSlices, CountPlainBytes) {
  EXPECT_EQ(text_left("abc", 5), "abc");
  EXPECT_EQ(text_left("abc", 2), "ab");
  EXPECT_EQ(text_left("abc", 0), "");
  EXPECT_EQ(text_left("abc", -1), "");
  EXPECT_EQ(text_right("abc", 0), "");
  EXPECT_EQ(text_right("abc", 2), "bc");
  EXPECT_EQ(text_right("abc", 9), "abc");
  EXPECT_EQ(text_right("abc", -3), "");
  EXPECT_EQ(text_mid("abc", 3, 5), "c");
  EXPECT_EQ(text_mid("abc", 2, 1), "b");
  EXPECT_EQ(text_mid("abc", 4, 1), "");
  EXPECT_EQ(text_mid("abc", 0, 2), "");
  EXPECT_EQ(text_mid("abc", 1, 0), "");
  // Position plus count would overflow an int here, so the count has to be limited by the bytes
  // that remain.
  EXPECT_EQ(text_mid("abc", 2, INT_MAX), "bc");
  // Slicing may cut a double-byte character in two.
  EXPECT_EQ(text_left(k_two_chars, 1), "\xD6");
  // D0 ends the first character and CE begins the second, so the slice holds two halves and no
  // whole character.
  EXPECT_EQ(text_mid(k_two_chars, 2, 2), "\xD0\xCE");
}

// A count of -1 means no limit. The flag case_sensitive has the opposite sense of ignore_case in
// FindCase, so rows cannot be carried over unchanged.
struct ReplaceCase {
  const char* name;
  std::string t;
  std::string s;
  std::string r;
  int start;
  int count;
  bool case_sensitive;
  std::string expected;
};

// After a match the scan goes on behind it, so "aaa" with "aa" becomes "ra". A lead byte left
// alone at the end is dropped when the scan reaches it, even with no match or an s longer than the
// text. Once the count is used up the rest is copied as it stands: "xb" and B0 with a count of 1
// gives "yb" and B0.
TEST(TextReplace, ReplacesNonOverlappingUnitAlignedMatches) {
  const std::vector<ReplaceCase> cases = {
      {"quotes removed", "\"a\",\"b\"", "\"", "", 1, -1, true, "a,b"},
      {"matches from the left", "aaa", "aa", "r", 1, -1, true, "ra"},
      {"longer replacement", "a,b,c", ",", "::", 1, -1, true, "a::b::c"},
      {"one byte for another", "a-b-c", "-", "+", 1, -1, true, "a+b+c"},
      {"shorter replacement", "a\r\nb\r\n", "\r\n", "\n", 1, -1, true, "a\nb\n"},
      {"longer replacement after a double-byte unit", "\xD6\xD0,x", ",", "::", 1, -1, true, "\xD6\xD0::x"},
      {"bytes before start kept", "abab", "a", "x", 2, -1, true, "abxb"},
      {"start 0 counts as 1", "abab", "a", "x", 0, -1, true, "xbxb"},
      {"count limits the replacements", "aaaa", "a", "x", 1, 2, true, "xxaa"},
      {"count 0 changes nothing", "aaaa", "a", "x", 1, 0, true, "aaaa"},
      {"ignoring case", "aAbA", "a", "x", 1, -1, false, "xxbx"},
      {"case sensitive", "aAbA", "a", "x", 1, -1, true, "xAbA"},
      {"start beyond the end", "abc", "a", "x", 4, -1, true, "abc"},
      {"empty s", "abc", "", "x", 1, -1, true, "abc"},
      {"empty t", "", "a", "x", 1, -1, true, ""},
      {"no match", "abc", "z", "x", 1, -1, true, "abc"},
      {"second byte of a unit is not matched", k_two_chars, "\xD0\xCE", "", 1, -1, true, k_two_chars},
      {"ASCII trail byte is not matched", "\xB0\"\"", "\"", "", 1, -1, true, "\xB0\""},
      {"double-byte match",
       "a\xCE\xC4"
       "b\xCE\xC4",
       "\xCE\xC4", "-", 1, -1, true, "a-b-"},
      {"lead byte at the end dropped", "ab\xB0", "x", "", 1, -1, true, "ab"},
      {"lead byte at the end dropped after a match", "\"a\"\xB0", "\"", "", 1, -1, true, "a"},
      {"lead byte at the end dropped when s is long", "a\xB0", "xyz", "", 1, -1, true, "a"},
      {"complete unit at the end kept", "ab\xB0\xA1", "x", "", 1, -1, true, "ab\xB0\xA1"},
      {"rest kept once the count is reached", "xb\xB0", "x", "y", 1, 1, true, "yb\xB0"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(text_replace(c.t, c.s, c.r, c.start, c.count, c.case_sensitive), c.expected) << c.name;
  }
}

// Both small letters go, so the default count is unlimited; the capital stays, so the default
// keeps case apart.
TEST(TextReplace, DefaultsReplaceEveryMatchCaseSensitively) { EXPECT_EQ(text_replace("aAa", "a", ""), "A"); }

// The first 12 bytes are "2013-01-04 1", which leaves "4:45:00". A position below 1 counts as 1
// and one past the end appends; a negative count removes nothing, and one that is too large stops
// at the end.
TEST(TextReplaceAt, RemovesAndInsertsAtABytePosition) {
  EXPECT_EQ(text_replace_at("2013-01-04 14:45:00", 1, 12), "4:45:00");
  EXPECT_EQ(text_replace_at("abc", 1, 12), "");
  EXPECT_EQ(text_replace_at("abc", 2, 1, "XY"), "aXYc");
  EXPECT_EQ(text_replace_at("abc", 2, 0, "X"), "aXbc");
  EXPECT_EQ(text_replace_at("abc", 2, -4, "X"), "aXbc");
  EXPECT_EQ(text_replace_at("abc", 0, 1), "bc");
  EXPECT_EQ(text_replace_at("abc", 9, 2, "X"), "abcX");
  EXPECT_EQ(text_replace_at("", 1, 12), "");
}

// An absent max_count means no limit, which differs from 0 or a negative number: those give no
// members at all.
struct SplitCase {
  const char* name;
  std::string t;
  std::string delimiter;
  std::optional<int> max_count;
  std::vector<std::string> expected;
};

// Cuts without a count: what text_split gives and the walk of TextPieces gives too.
std::vector<SplitCase> cuts_without_count() {
  // Only the piece after the last delimiter is left out when empty: "a,," gives "a" and one empty
  // member, and "," alone gives one empty member. An empty delimiter cuts nothing. In the row with
  // 81, that byte claims the CR, the LF left over is no delimiter, and the first cut comes after
  // b.
  return {
      {"empty text", "", ",", std::nullopt, {}},
      {"only a delimiter", ",", ",", std::nullopt, {""}},
      {"empty member inside", "a,,b", ",", std::nullopt, {"a", "", "b"}},
      {"empty first member", ",a", ",", std::nullopt, {"", "a"}},
      {"no empty last member", "a,b,", ",", std::nullopt, {"a", "b"}},
      {"two delimiters at the end", "a,,", ",", std::nullopt, {"a", ""}},
      {"no delimiter", "abc", ",", std::nullopt, {"abc"}},
      {"empty delimiter", "a,b", "", std::nullopt, {"a,b"}},
      {"long delimiter", "a\r\nb\r\n\r\nc", "\r\n", std::nullopt, {"a", "b", "", "c"}},
      {"delimiter longer than the text", "ab", "abc", std::nullopt, {"ab"}},
      {"ASCII trail byte is no delimiter", "\xB0,a,b", ",", std::nullopt, {"\xB0,a", "b"}},
      {"CR of a double-byte unit is no line end",
       "a\x81\r\nb\r\nc",
       "\r\n",
       std::nullopt,
       {"a\x81\r\nb", "c"}},
      {"double-byte members", "\xD6\xD0,\xCE\xC4", ",", std::nullopt, {"\xD6\xD0", "\xCE\xC4"}},
      {"double-byte delimiter",
       "a\xA3\xAC"
       "b",
       "\xA3\xAC",
       std::nullopt,
       {"a", "b"}},
      {"lead byte at the end stays in the last member", "a,\xB0", ",", std::nullopt, {"a", "\xB0"}},
      {"bracket pieces", "{x:[[\"1\"],[\"2\"]]}", "[", std::nullopt, {"{x:", "", "\"1\"],", "\"2\"]]}"}},
  };
}

TEST(TextSplit, GivesMembersWithoutAnEmptyLastOne) {
  std::vector<SplitCase> cases = cuts_without_count();
  const std::vector<SplitCase> counted = {
      {"max count reached", "a,b,c", ",", 2, {"a", "b"}},
      {"max count above the members", "a,b", ",", 5, {"a", "b"}},
      {"max count one", "a,b", ",", 1, {"a"}},
      {"max count 0", "a,b", ",", 0, {}},
      {"negative max count", "a,b", ",", -1, {}},
  };
  // Counted rows are added only here because TextPieces takes no count. Reaching the count
  // discards the rest: "a,b,c" with 2 ends in "b", not in "b,c".
  cases.insert(cases.end(), counted.begin(), counted.end());
  for (const SplitCase& c : cases) {
    EXPECT_EQ(text_split(c.t, c.delimiter, c.max_count), c.expected) << c.name;
  }
}

TEST(TextSplit, KeepsEveryMemberOfALongText) {
  // More members than are gathered at a time, with double-byte ones among them.
  std::string t;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    // Every third member begins with a double-byte character, so cuts must stay right when plain
    // and double-byte members alternate.
    const std::string member = i % 3 == 0 ? "\xD6\xD0" + std::to_string(i) : std::to_string(i);
    t += member + ",";
    expected.push_back(member);
  }
  EXPECT_EQ(text_split(t, ","), expected);
  // The limit must still hold when many members have been gathered: exactly the first 200 are
  // expected, in order.
  const TextArray limited = text_split(t, ",", 200);
  EXPECT_EQ(limited, std::vector<std::string>(expected.begin(), expected.begin() + 200));
}

// The pieces of a walk, gathered.
TextArray walked(std::string_view t, std::string_view delimiter) {
  TextArray out;
  TextPieces pieces(t, delimiter);
  // The return value of next ends the walk, not an empty piece, since empty members are valid.
  // Each view is copied into a text of its own.
  for (std::string_view piece; pieces.next(piece);) out.emplace_back(piece);
  return out;
}

TEST(TextPieces, GiveTheMembersOfTextSplitOneByOne) {
  const std::vector<SplitCase> cases = cuts_without_count();
  for (const SplitCase& c : cases) {
    EXPECT_EQ(walked(c.t, c.delimiter), c.expected) << c.name;
    EXPECT_EQ(walked(c.t, c.delimiter), text_split(c.t, c.delimiter)) << c.name;
  }
  // A copy of a walk goes on from where the original stood.
  TextPieces walk("a,b,c", ",");
  std::string_view piece;
  ASSERT_TRUE(walk.next(piece));
  // The copy is taken after "a". Moving the original on to "b" must not move the copy, which
  // therefore gives "b" as well.
  TextPieces copy = walk;
  ASSERT_TRUE(walk.next(piece));
  EXPECT_EQ(piece, "b");
  ASSERT_TRUE(copy.next(piece));
  EXPECT_EQ(piece, "b");
}

TEST(TextPieces, AgreeWithTextSplitOnRandomTexts) {
  // A fixed seed makes the same texts on every run, so the case number in a failure message is
  // enough to find the text again.
  std::mt19937 random(515);
  const std::string alphabet = "ab=, \r\n\x81\xB0\xFF";
  // The last two begin with a lead byte and can match only as a whole unit; in the alphabet above,
  // lead bytes often swallow the separators.
  const std::string delimiters[] = {",", "=", " ", "\r\n", "=,", "\xB0,", "\x81\r"};
  for (int i = 0; i < 4000; ++i) {
    std::string t(random() % 40, ' ');
    for (char& ch : t) ch = alphabet[random() % alphabet.size()];
    const std::string& d = delimiters[random() % std::size(delimiters)];
    // This proves agreement only; a mistake common to both would pass, which is why the tables
    // above carry written-out results.
    ASSERT_EQ(walked(t, d), text_split(t, d)) << "case " << i;
  }
}

// Tabs and line ends are kept. As in text_replace, a lead byte alone at the end is dropped: of B1
// A1 A1 A1 A1 the first two bytes stay, the next two are a space, and the fifth has no partner.
TEST(TextRemoveSpaces, DropsAsciiAndFullWidthSpaces) {
  EXPECT_EQ(text_remove_spaces(" a b\xA1\xA1"
                               "c "),
            "abc");
  EXPECT_EQ(text_remove_spaces("a\tb\r\n"), "a\tb\r\n");
  EXPECT_EQ(text_remove_spaces("\xA1\xA1\xA1\xA1"), "");
  // B1 A1 is a character; the A1 A1 after it is a full-width space.
  EXPECT_EQ(text_remove_spaces("\xB1\xA1\xA1\xA1\xA1"), "\xB1\xA1");
  // A trail byte of 0x20 belongs to its character.
  EXPECT_EQ(text_remove_spaces("\xB0\x20x"), "\xB0\x20x");
  EXPECT_EQ(text_remove_spaces("ab \xB0"), "ab");
  EXPECT_EQ(text_remove_spaces(""), "");
}

TEST(TextCase, ChangesOnlySingleByteAsciiLetters) {
  EXPECT_EQ(text_upper("abc XYZ 09"), "ABC XYZ 09");
  EXPECT_EQ(text_lower("abc XYZ 09"), "abc xyz 09");
  // The 61 after 81 has the value of a small a but is a second byte, so it stays while the letters
  // around it change.
  EXPECT_EQ(text_upper("a\x81\x61z"), "A\x81\x61Z");
  EXPECT_EQ(text_lower("A\x81\x41Z"), "a\x81\x41z");
  EXPECT_EQ(text_upper("\xA3\xE1"), "\xA3\xE1");  // a full-width letter
  // Here a lead byte alone at the end is kept, unlike in text_replace and text_remove_spaces.
  EXPECT_EQ(text_upper("a\xB0"), "A\xB0");
  EXPECT_EQ(text_upper(""), "");
}

// For unequal texts only the sign of the result is checked, not its size. A text that begins
// another one sorts before it.
TEST(TextCompare, OrdersByUnsignedBytes) {
  EXPECT_EQ(text_compare("", ""), 0);
  EXPECT_EQ(text_compare("000001", "000001"), 0);
  EXPECT_LT(text_compare("abc", "abd"), 0);
  EXPECT_GT(text_compare("abd", "abc"), 0);
  EXPECT_LT(text_compare("ab", "abc"), 0);
  EXPECT_GT(text_compare("a", ""), 0);
  // As a signed char, 80 would be -128 and sort before "a"; compared unsigned it is 128 against
  // 97.
  EXPECT_GT(text_compare("\x80", "a"), 0);
  EXPECT_LT(text_compare("z", "\xD6\xD0"), 0);
}

TEST(TextBuilding, JoinsAndMakesSimpleTexts) {
  EXPECT_EQ(text_join({"a", "", "bc"}), "abc");
  EXPECT_EQ(text_join({"", ""}), "");
  EXPECT_EQ(text_join({"\\data\\", "SH", "\\DAYSTAT\\", "600000", ".DAT", ""}),
            "\\data\\SH\\DAYSTAT\\600000.DAT");
  // Length is in bytes, so two double-byte characters count as 4.
  EXPECT_EQ(text_length(""), 0);
  EXPECT_EQ(text_length(k_two_chars), 4);
  // Code 0 gives an empty text, not a text holding one zero byte.
  EXPECT_EQ(char_from_code(0), "");
  EXPECT_EQ(char_from_code(0x41), "A");
  EXPECT_EQ(blank_text(1024), std::string(1024, ' '));
  EXPECT_EQ(blank_text(0), "");
  EXPECT_EQ(blank_text(-3), "");
}

TEST(NumberToText, WritesPlainDecimalDigits) {
  EXPECT_EQ(number_to_text(0), "0");
  EXPECT_EQ(number_to_text(7), "7");
  EXPECT_EQ(number_to_text(-45), "-45");
  EXPECT_EQ(number_to_text(2147483647), "2147483647");
  // The magnitude 2147483648 does not fit in 32 signed bits, so simply negating the number first
  // would overflow.
  EXPECT_EQ(number_to_text(INT32_MIN), "-2147483648");
}

// Positions count from 1. Removing two from the front leaves "a" and "b"; with "c" appended there
// are three, and a count of 5 then removes just those. Removing from an empty array changes
// nothing.
TEST(TextArray, RemovesFromTheFrontAndAppends) {
  TextArray a = {"x", "y", "a", "b"};
  array_remove(a, 1, 2);
  EXPECT_EQ(a, (TextArray{"a", "b"}));
  array_append(a, "c");
  EXPECT_EQ(array_size(a), 3);
  EXPECT_EQ(a, (TextArray{"a", "b", "c"}));
  array_remove(a, 1, 5);
  EXPECT_EQ(array_size(a), 0);
  array_remove(a, 1, 1);
  EXPECT_EQ(array_size(a), 0);

  TextArray b = {"p", "q", "r"};
  array_remove(b, 2, 1);
  EXPECT_EQ(b, (TextArray{"p", "r"}));
}

// The end marker is sought only behind the start marker, and if either is missing the result is
// empty. In "2013_01_04</dat>" the first "_" is the start, so "01_04" keeps the second one.
TEST(TextBetween, TakesTheTextAfterTheFirstStartUpToTheNextEnd) {
  const struct {
    const char* text;
    const char* start;
    const char* end;
    const char* result;
  } cases[] = {
      {"a<stk>SH600000</stk>b<stk>SZ000001</stk>", "<stk>", "</stk>", "SH600000"},
      {"<STK>SH600000</Stk>", "<stk>", "</stk>", "SH600000"},         // markers ignore case
      {"</stk>x<stk>SH600000</stk>", "<stk>", "</stk>", "SH600000"},  // an end before the start is passed
      {"no start marker</stk>", "<stk>", "</stk>", ""},
      {"<stk>no end marker", "<stk>", "</stk>", ""},
      {"<stk></stk>", "<stk>", "</stk>", ""},
      {"name=SH600000=x", "", "=", "name"},  // an empty start: the text before the first end
      {"no equals sign", "", "=", ""},
      {"=SH600000", "", "=", ""},
      {"", "", "=", ""},
      {"2013_01_04</dat>", "_", "</dat>", "01_04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_between(c.text, c.start, c.end), c.result);
  }
}

struct BetweenCase {
  const char* text;
  const char* expected;
};

TEST(TextBetweenLast, TakesTheTextAfterTheLastStartMarker) {
  // The marker includes the quote that opens the value, so the search for the closing quote begins
  // behind it. With the values a and b in one text, the last marker leads to b.
  const char* marker = "updatetime\":\"";
  const BetweenCase cases[] = {
      {"{\"updatetime\":\"2013-01-04 15:00:03\"}", "2013-01-04 15:00:03"},
      {"\"updatetime\":\"a\",\"updatetime\":\"b\"", "b"},
      {"\"UPDATETIME\":\"c\"", "c"},    // the marker ignores case
      {"\"updatetime\":\"\"", ""},      // end marker right after the start marker
      {"\"updatetime\":\"no end", ""},  // no end marker after it
      {"no marker \"here\"", ""},
      {"", ""},
      {"updatetime\":\"x\"", "x"},  // the marker at the very start
  };
  for (const BetweenCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_between_last(c.text, marker, "\""), c.expected);
  }
}

}  // namespace
