// Concept texts from the one-pass automaton against the rule itself: for each code, every
// concept line that contains it (text_find), its name and a comma, cut after 245 bytes.
#include "blocks/concept_texts.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/text.hpp"

namespace {

TextArray by_the_rule(const TextArray& codes, const TextArray& lines) {
  TextArray out;
  for (const Text& code : codes) {
    Text text;
    for (const Text& line : lines) {
      if (text_find(line, code, 1, false) >= 1) text += text_between(line, "", "=") + ",";
    }
    out.push_back(text.substr(0, k_concept_text_kept));
  }
  return out;
}

std::string hex_of(const TextArray& texts) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const Text& t : texts) {
    out += out.empty() ? "" : " | ";
    for (const char ch : t) {
      const auto c = static_cast<unsigned char>(ch);
      if (c >= 0x20 && c < 0x7F) {
        out += ch;
      } else {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
      }
    }
  }
  return out;
}

// Through the automaton (texts grown, sized and in slots of the longest size), and with
// every code of two bytes or more looked for line by line.
void expect_as_the_rule(const TextArray& codes, const TextArray& lines) {
  const TextArray rule = by_the_rule(codes, lines);
  EXPECT_EQ(concept_texts(codes, lines), rule) << "codes: " << hex_of(codes) << "\nlines: " << hex_of(lines);
  EXPECT_EQ(concept_texts(codes, lines, 2), rule)
      << "searched directly; codes: " << hex_of(codes) << "\nlines: " << hex_of(lines);
  EXPECT_EQ(concept_texts(codes, lines, SIZE_MAX, TextRoom::slots), rule)
      << "in slots; codes: " << hex_of(codes) << "\nlines: " << hex_of(lines);
  EXPECT_EQ(concept_texts(codes, lines, SIZE_MAX, TextRoom::sized), rule)
      << "sized; codes: " << hex_of(codes) << "\nlines: " << hex_of(lines);
}

// "Z\x81" takes text from lines that end in it, where "\x81" is a broken unit and takes
// none; then lines in which both are found, the shorter one only through the longer one.
TextArray complete_before_suffix() {
  TextArray lines(100, "ab=Z\x81");
  for (int i = 0; i < 5; ++i)
    lines.push_back(
        "c=Z\x81"
        "B");
  return lines;
}

struct Case {
  const char* name;
  TextArray codes;
  TextArray lines;
};

TEST(ConceptTexts, FollowTheSubstringRule) {
  const std::string long_name(300, 'N');
  const Case cases[] = {
      {"the sample's example",
       {"SH600030", "SH601398", "SZ000001"},
       {"\xC8\xAF\xC9\xCC=SH600030 SZ000776", "\xD1\xEB\xC6\xF3=SH601398 SH600030"}},
      {"a match in the name part", {"AB"}, {"xABy=C", "C=D"}},
      {"codes that end in one another", {"A", "AA", "AAA", "BAA"}, {"x=AAAA", "y=BAA", "z=A"}},
      {"codes that begin one another", {"AB", "ABC", "ABCD"}, {"=ABC", "=AB", "=ABCDE"}},
      {"the same code twice", {"X1", "X2", "X1"}, {"a=X1", "b=X2 X1"}},
      {"a code longer than every line", {std::string(50, 'Q')}, {"a=QQQ", std::string(49, 'Q')}},
      {"a code inside a double-byte unit",
       {"A", "\x81"},
       {"p=\x81"
        "A",
        "q=\x82\x81", "r=\x81\x81", "s=A"}},
      {"a lead byte at the end of a line",
       {"\x81", "Z\x81", "\x81\x81"},
       {"a=Z\x81", "b=\x81", "c=\x81\x81\x81"}},
      {"a code that ends in a lead byte",
       {"A\x81"},
       {"a=A\x81"
        "B",
        "b=A\x81",
        "c=\x80"
        "A\x81"}},
      {"lines without \"=\"", {"K"}, {"K", "xK", "K=", "=K", "\x81=K"}},
      {"a long name is cut", {"C1"}, {long_name + "=C1"}},
      {"many lines fill the text", {"C1", "C"}, TextArray(200, "ab=C1")},
      {"a code whose text is full before its suffix's", {"Z\x81", "\x81"}, complete_before_suffix()},
      {"periodic codes",
       {"ABAB", "AAB", "ABABAB", "AAAA"},
       {"x=ABABABAB", "y=AAAB", "z=AABAB", "w=ABABA", "v=AAA", "u=AAAAAAAA"}},
      {"a code found only past a false start inside a unit",
       {"AB\x81", "BA"},
       {"p=\x81"
        "BAB\x81",
        "q=\x81"
        "AB\x81"
        "C"}},
      {"empty lines", {"A"}, {"", "A", ""}},
      {"no lines", {"A", "B"}, {}},
      {"no codes", {}, {"A=B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_as_the_rule(c.codes, c.lines);
  }
}

// Small catalogues of random bytes, mostly letters that make codes meet, with lead bytes,
// "=" and spaces among them.
TEST(ConceptTexts, RandomCataloguesFollowTheSubstringRule) {
  std::mt19937 random(20260101);
  auto pick = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const std::string alphabet = "AAABBBC=  \x81\x82\xA3\xFF";
  auto text = [&](std::size_t min, std::size_t max) {
    std::string out(min + pick(max - min + 1), ' ');
    for (char& ch : out) ch = alphabet[pick(alphabet.size())];
    return out;
  };
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    TextArray codes(pick(8)), lines(pick(8));
    for (Text& c : codes) c = text(1, 5);
    for (Text& l : lines) l = text(0, 30);
    expect_as_the_rule(codes, lines);
  }
  // Many lines for few codes: texts that reach the cut.
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    TextArray codes(1 + pick(4)), lines(100 + pick(200));
    for (Text& c : codes) c = text(1, 2);
    for (Text& l : lines) l = text(0, 12);
    expect_as_the_rule(codes, lines);
  }
}

// Many codes with long texts: snug, their pieces take many blocks, and the texts come out
// the same.
TEST(ConceptTexts, ManyCodesComeOutAsTheRuleSays) {
  std::mt19937 random(4242);
  TextArray codes, lines;
  for (int i = 0; i < 2000; ++i) codes.push_back("C" + std::to_string(random() % 3000));
  for (int i = 0; i < 200; ++i) {
    std::string line = std::string(random() % 120, static_cast<char>('a' + i % 26)) + "\xB0\xA1=";
    for (int k = 0; k < 40; ++k) line += "C" + std::to_string(random() % 3000) + " ";
    lines.push_back(line);
  }
  expect_as_the_rule(codes, lines);
}

// Snug texts stay within what they are given: with too little, the reading stops and the
// texts are not whole; with enough, they are what the rule says.
TEST(ConceptTexts, SnugTextsStayWithinWhatTheyAreGiven) {
  struct Lines : ConceptLines {
    const TextArray& lines;
    std::size_t next_line = 0, read = 0;
    explicit Lines(const TextArray& l) : lines(l) {}
    void restart() override { next_line = 0; }
    bool next(std::string_view& line) override {
      if (next_line == lines.size()) return false;
      line = lines[next_line++];
      ++read;
      return true;
    }
  };
  TextArray codes, lines;
  for (int i = 0; i < 3000; ++i) codes.push_back("C" + std::to_string(10000 + i));
  for (int i = 0; i < 300; ++i) {
    std::string line = std::string(60, static_cast<char>('a' + i % 26)) + "=";
    for (int k = 0; k < 3000; k += 2) line += "C" + std::to_string(10000 + (k + i) % 3000) + " ";
    lines.push_back(line);
  }
  const std::vector<std::string_view> views(codes.begin(), codes.end());
  const TextArray rule = by_the_rule(codes, lines);
  {
    // The pieces alone take about 3000 * 256 bytes.
    Lines source(lines);
    const ConceptTexts texts(views, source, SIZE_MAX, TextRoom::grown, 512 * 1024);
    EXPECT_FALSE(texts.whole());
    // The longest line once, then the texts' reading stops soon.
    EXPECT_LT(source.read, lines.size() + lines.size() / 2) << "lines read after the texts stopped fitting";
  }
  Lines source(lines);
  const ConceptTexts texts(views, source, SIZE_MAX, TextRoom::grown, 8 * 1024 * 1024);
  ASSERT_TRUE(texts.whole());
  EXPECT_LE(source.read, 2 * lines.size()) << "the longest line, then the texts: each line read once at most";
  for (std::size_t c = 0; c < codes.size(); ++c) EXPECT_EQ(Text(texts.text(c)), rule[c]) << codes[c];
}

}  // namespace
