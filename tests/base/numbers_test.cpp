// Numbers read from texts (full-width forms included), truncation and rounding.
#include "base/numbers.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace {

// Checks the readers that turn GBK text into an int, a double or a float, and the helpers that cut
// a double down to 32 bits or round it to a number of places. Most tests run a table of inputs and
// exact results through one function. The readers report no error: they take the longest valid
// start of the text and give zero if there is none. Results are compared without a tolerance
// except in one float check, so a change in the last bit shows.
struct IntCase {
  std::string t;
  std::int32_t expected;
};

// White space is skipped, then one sign is taken, then digits up to the first other character. The
// value wraps at 2 to the 32: 4294967297 less 4294967296 gives 1, and 2147483648 becomes
// INT32_MIN. A full-width form counts as its ASCII twin, whose code is the second byte less 0x80:
// \xA3\xB1 is 0x31, the digit 1.
TEST(TextToInt, ReadsSignAndDigitsWithWrapAround) {
  // Some literals are split in two because a hex escape would otherwise swallow the digit after
  // it: \xAB followed by 3 would be read as \xAB3.
  const std::vector<IntCase> cases = {
      {"", 0},
      {"0", 0},
      {"42", 42},
      {"12.9", 12},
      {"-3abc", -3},
      {" 7", 7},
      {"\t\n\v\f\r 8", 8},
      {"+5", 5},
      {"-0", 0},
      {"0x1A", 0},
      {"abc", 0},
      {"- 5", 0},
      {"--5", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"4294967296", 0},
      {"4294967297", 1},
      {"00012", 12},
      {"\xA3\xB1\xA3\xB2", 12},  // full-width digits
      {"\xA3\xAD\xA3\xB5", -5},  // full-width minus
      {"\xA3\xAB"
       "3",
       3},  // full-width plus
      {"\xA1\xA1\xA1\xA1"
       "9",
       9},  // full-width spaces
      {"1\xA3\xB2"
       "3",
       123},  // mixed widths
      {"\xD6\xD0"
       "5",
       0},           // a character that is no digit
      {"5\xB0", 5},  // broken unit at the end
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(text_to_int(c.t), c.expected) << c.t;
  }
}

struct NumberCase {
  std::string t;
  double expected;
};

// D works as an exponent letter like E, and an exponent without digits is ignored, so "1e+" gives
// 1. Hex forms stop at the x, and the words inf and nan are no numbers; infinity comes only from
// overflow. Digits and exponent are weighed together: 1000000e-310 must give exactly 1e-304,
// although 1e-310 alone is below the normal range of a double and has lost precision.
TEST(TextToNumber, ReadsTheDecimalGrammarOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<NumberCase> cases = {
      {"", 0.0},
      {"12.5", 12.5},
      {"-0.55", -0.55},
      {"5793504.55", 5793504.55},
      {"  3.25xyz", 3.25},
      {"+.5", 0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {".", 0.0},
      {"-", 0.0},
      {"1e3", 1000.0},
      {"1E+2", 100.0},
      {"1d3", 1000.0},
      {"25D-2", 0.25},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"1ex", 1.0},
      {"1,5", 1.0},
      {"1.2.3", 1.2},
      {"0x1A", 0.0},
      {"0x1p3", 0.0},
      {"inf", 0.0},
      {"infinity", 0.0},
      {"nan", 0.0},
      {"-nan", 0.0},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.000001e-400", 0.0},
      {"1000000e-310", 1e-304},
      {"\xA3\xB1\xA3\xB2\xA3\xAE\xA3\xB5", 12.5},  // full-width "12.5"
      {"\xA3\xAD"
       "2.5",
       -2.5},  // full-width minus
      {"\xA1\xA1"
       "7",
       7.0},                         // full-width space
      {"1\xA3\xC5\xA3\xB2", 100.0},  // full-width E and digit
      {"1e\xA3\xB2", 100.0},
      {"2.5\xD6\xD0", 2.5},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(text_to_number(c.t), c.expected) << c.t;
  }
}

// Needs signbit, because -0.0 == 0.0 holds and an equality check cannot see the sign.
TEST(TextToNumber, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(text_to_number("-0.0")));
  EXPECT_FALSE(std::signbit(text_to_number("0.0")));
}

TEST(TextToNumber, IgnoresTheProcessLocale) {
  // Copied into a string at once: the pointer setlocale returns may be overwritten by the next
  // call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE"};
  bool switched = false;
  for (const char* name : comma_locales) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      switched = true;
      break;
    }
  }
  // A setlocale call that returns null leaves the locale as it was, so there is nothing to restore
  // on this way out.
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
  const double point = text_to_number("2.5");
  // A reader that followed the locale would take the comma as the decimal sign and give 2.5 here,
  // and would stop at the point in "2.5".
  const double comma = text_to_number("2,5");
  const float single = text_to_float("0.25");
  // The old locale is put back before the checks, so that their messages and the tests that follow
  // do not run with a decimal comma.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(point, 2.5);
  EXPECT_EQ(comma, 2.0);
  EXPECT_EQ(single, 0.25f);
}

// The text goes to double first and then to float, which rounds twice. The last check pins this:
// read straight into a float, that text would give the next value above 1.
TEST(TextToFloat, RoundsTheDoubleReadingToSinglePrecision) {
  EXPECT_EQ(text_to_float("0.35"), 0.35f);
  EXPECT_DOUBLE_EQ(static_cast<double>(text_to_float("0.35")), 0.3499999940395355);
  EXPECT_EQ(text_to_float("-10504.43"), -10504.43f);
  EXPECT_EQ(text_to_float("abc"), 0.0f);
  EXPECT_EQ(text_to_float("\xA3\xB3\xA3\xAE\xA3\xB2"), 3.2f);
  // Just above the midpoint between 1 and the next float: the double reading lands on the
  // midpoint itself, which then rounds to even.
  EXPECT_EQ(text_to_float("1.00000005960464477539062500001"), 1.0f);
}

TEST(NumberToInt, TruncatesTowardZeroModulo2To32) {
  const std::vector<std::pair<double, std::int32_t>> cases = {
      {0.0, 0},
      {-2.9, -2},
      {2.9999999, 2},
      {-0.5, 0},
      {2147483647.9, 2147483647},
      {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},
      {-2147483649.0, 2147483647},
      {4294967301.5, 5},
      {-4294967301.5, -5},
      {1e20, 1661992960},
      {std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(number_to_int(x), expected) << x;
  }
}

struct RoundCase {
  double x;
  // Negative places round to the left of the point: 1235 at -1 counts 123.5 tens, which become 124
  // tens, or 1240.
  int places;
  double expected;
};

// The lift lets a value a hair under a half count as the half: 0.2499999999999995 gives 0.3. The
// float 0.35 lies about 6e-9 below its half, too far for the lift, and gives 0.3 and not 0.4.
TEST(RoundTo, HalvesAwayFromZeroAfterTheSmallLift) {
  const std::vector<RoundCase> cases = {
      {0.0, 1, 0.0},
      {2.25, 1, 2.3},
      {-2.25, 1, -2.3},
      {1.25, 1, 1.3},
      {-1.25, 1, -1.3},
      {2.24, 1, 2.2},
      {-2.26, 1, -2.3},
      {static_cast<double>(0.35f), 1, 0.3},  // 0.3499999940395355
      {0.2499999999999995, 1, 0.3},          // less than 1e-12 below the half
      {0.24999999, 1, 0.2},
      {2.5, 0, 3.0},
      {-0.5, 0, -1.0},
      {0.4, 0, 0.0},
      {1235.0, -1, 1240.0},
      {1234.9, -1, 1230.0},
      {-1250.0, -2, -1300.0},
      {46.6, 1, 46.6},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(round_to(c.x, c.places), c.expected) << c.x << " to " << c.places;
  }
}

}  // namespace
