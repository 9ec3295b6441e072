// Escaping text from outside before it goes into a line of our own (the log's lines).
#include "base/printable.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "base/encoding.hpp"

namespace {

// Checks how GBK text is made fit for one line of output, through a table of inputs and then a
// sweep over every byte value. Control bytes and broken characters become \x escapes, while whole
// two-byte characters pass unchanged. The two functions differ on a plain backslash:
// printable_text doubles it, so a real escape can be told from typed text, and printable_line
// leaves it alone.
struct Case {
  const char* name;
  std::string in;    // GBK
  std::string text;  // printable_text
  std::string line;  // printable_line
};

TEST(Printable, EscapesWhatCouldBreakALineOrActOnATerminal) {
  const Case cases[] = {
      {"plain text", "2026-12-22 15:00:03", "2026-12-22 15:00:03", "2026-12-22 15:00:03"},
      {"GBK characters kept", "\xD0\xD0\xD2\xB5.str", "\xD0\xD0\xD2\xB5.str", "\xD0\xD0\xD2\xB5.str"},
      {"a forged line", "03\r\n2026-12-22 15:00:04.000 cycle start",
       "03\\x0D\\x0A2026-12-22 15:00:04.000 cycle start", "03\\x0D\\x0A2026-12-22 15:00:04.000 cycle start"},
      {"escape, tab, delete and other controls", "\x1b[2J\t\x7f\x01", "\\x1B[2J\\x09\\x7F\\x01",
       "\\x1B[2J\\x09\\x7F\\x01"},
      {"the text of an escape", "a\\x0Ab", "a\\\\x0Ab", "a\\x0Ab"},
      {"a backslash as the second byte of a character", "\xD5\x5C", "\xD5\x5C", "\xD5\x5C"},
      {"a lead byte before a control byte", "x\xCA\x01y", "x\\xCA\\x01y", "x\\xCA\\x01y"},
      {"a lead byte at the end", "x\xCA", "x\\xCA", "x\\xCA"},
      {"a byte that starts no character", "\xFF\xD0\xD0", "\\xFF\xD0\xD0", "\\xFF\xD0\xD0"},
      {"a lead byte before a line feed", "\xB0\n", "\\xB0\\x0A", "\\xB0\\x0A"},
      {"the euro sign", "\x80", "\x80", "\x80"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable_text(c.in), c.text) << c.name;
    EXPECT_EQ(printable_line(c.in), c.line) << c.name;
    EXPECT_EQ(printable_text_utf8(c.in), gbk_to_utf8(printable_text(c.in))) << c.name;
  }
}

// The UTF-8 form converts once; it must give what escaping and then converting gives, for
// every pair of bytes (every one- and two-byte unit, valid or not) and with a backslash, a
// control byte or a character on either side.
TEST(Printable, TheUtf8FormIsTheEscapedTextConverted) {
  const std::pair<std::string, std::string> sides[] = {{"", ""}, {"\\", "\n"}, {"\xD0\xD0", "\\"}, {"", "a"}};
  for (const auto& [before, after] : sides) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        const std::string in = before + static_cast<char>(a) + static_cast<char>(b) + after;
        const std::string want = gbk_to_utf8(printable_text(in));
        const std::string got = printable_text_utf8(in);
        if (got != want) {
          ADD_FAILURE() << "bytes " << a << " " << b << " between \"" << before << "\" and \"" << after
                        << "\": " << got << " against " << want;
          return;
        }
      }
    }
  }
}

TEST(Printable, NoControlByteIsLeftInAnyText) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& t : {printable_text(all), printable_line(all)}) {
    for (const char ch : t) {
      // Where char is signed, bytes from 0x80 up are negative and would wrongly count as below
      // 0x20.
      const auto u = static_cast<unsigned char>(ch);
      EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << int(u) << " in " << t;
    }
  }
}

}  // namespace
