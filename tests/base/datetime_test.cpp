// Date-times as days since 1899-12-30: building with clamping, differences in days and seconds.
#include "base/datetime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/text.hpp"

namespace {

// The parts are passed to make_time as they stand, so a row may hold values outside the calendar.
struct MakeTimeCase {
  const char* name;
  int year, month, day, hour, minute, second;
  double expected;
};

// Each part is limited on its own and nothing carries over: 2013-02-30 becomes February 28
// (41333), not March 2. In the row 0-13-0 the year rises to 100, the month drops to 12 and the day
// rises to 1, which is 334 days after the first representable day: -657434 + 334 = -657100.
TEST(MakeTime, CountsDaysSince18991230AndClamps) {
  const std::vector<MakeTimeCase> cases = {
      {"the base day", 1899, 12, 30, 0, 0, 0, 0.0},
      {"1900-01-01", 1900, 1, 1, 0, 0, 0, 2.0},
      {"the epoch", 1970, 1, 1, 0, 0, 0, 25569.0},
      {"a list's day", 2013, 1, 4, 0, 0, 0, 41278.0},
      {"noon", 2013, 1, 4, 12, 0, 0, 41278.5},
      {"six in the morning", 1970, 1, 1, 6, 0, 0, 25569.25},
      {"day beyond February", 2013, 2, 30, 0, 0, 0, 41333.0},
      {"leap year February", 2012, 2, 30, 0, 0, 0, 40968.0},
      {"leap by 400", 2000, 2, 31, 0, 0, 0, 36585.0},
      {"no leap by 100", 1900, 2, 29, 0, 0, 0, 60.0},
      {"30-day month", 2013, 4, 31, 0, 0, 0, 41394.0},
      {"before the base day", 1600, 3, 1, 0, 0, 0, -109511.0},
      {"year, month and day below range", 0, 13, 0, 0, 0, 0, -657100.0},
      {"first representable day", -5, -5, -5, 0, 0, 0, -657434.0},
      {"year above range", 10000, 1, 1, 0, 0, 0, 2958101.0},
      {"last representable day", 9999, 12, 31, 0, 0, 0, 2958465.0},
      {"time below range", 1970, 1, 1, -1, -1, -1, 25569.0},
      {"time above range", 1970, 1, 1, 25, 60, 60, 25569.0 + 86399.0 / 86400.0},
  };
  for (const MakeTimeCase& c : cases) {
    // Times of day are binary fractions of a day and mostly inexact, so the comparison allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(make_time(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected) << c.name;
  }
  // With the time left out the result is midnight, a whole number that can be compared exactly.
  EXPECT_EQ(make_time(2013, 1, 4), 41278.0);
}

struct SecondsCase {
  int year, month, day, hour, minute, second;
  double expected;
};

// Unit 8 asks for seconds. The comparison is exact although the day fractions going in are
// rounded, so the conversion has to absorb that error before it cuts to a whole number. Moments
// before the epoch come out negative.
TEST(TimeDifference, GivesWholeSecondsSinceTheEpoch) {
  const std::vector<SecondsCase> cases = {
      {2013, 1, 4, 14, 45, 0, 1357310700.0}, {2026, 12, 22, 23, 59, 59, 1797983999.0},
      {2001, 9, 9, 1, 46, 40, 1000000000.0}, {1999, 12, 31, 0, 0, 1, 946598401.0},
      {2038, 1, 19, 3, 14, 7, 2147483647.0}, {1970, 1, 1, 0, 0, 1, 1.0},
      {1969, 12, 31, 23, 59, 59, -1.0},      {1969, 12, 31, 0, 0, 0, -86400.0},
  };
  for (const SecondsCase& c : cases) {
    EXPECT_EQ(time_difference(make_time(c.year, c.month, c.day, c.hour, c.minute, c.second), k_epoch_1970, 8),
              c.expected)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(TimeDifference, SecondsEveryMinuteOfADayStayWhole) {
  // Running the seconds along with the minutes varies the fraction further: minute 61 is 01:01:01
  // and must give midnight plus 3661. A result one second short would show a fraction cut off
  // without rounding.
  for (int minute = 0; minute < 24 * 60; ++minute) {
    const int second = minute % 60;
    const double t = make_time(2026, 12, 22, minute / 60, minute % 60, second);
    const double expected = 1797897600.0 + minute * 60.0 + second;
    ASSERT_EQ(time_difference(t, k_epoch_1970, 8), expected) << minute;
  }
}

// The wrap can be checked by hand: 59 * 4294967296 is 253403070464, and 253402214400 minus that is
// -856064.
TEST(TimeDifference, SecondsAreTruncatedTo32Bits) {
  // 9999-12-31 is 253402214400 seconds after the epoch; the low 32 bits as a signed value.
  EXPECT_EQ(time_difference(make_time(9999, 12, 31), k_epoch_1970, 8), -856064.0);
  // A fraction of a second is cut off.
  EXPECT_EQ(time_difference(k_epoch_1970 + 1.7 / 86400.0, k_epoch_1970, 8), 1.0);
}

// Unit 5 asks for days and keeps the time of day as a fraction, so noon on the day after the epoch
// is 1.5.
TEST(TimeDifference, GivesDaysWithTheirFraction) {
  EXPECT_EQ(time_difference(make_time(2013, 1, 4), k_epoch_1970, 5), 15709.0);
  EXPECT_DOUBLE_EQ(time_difference(make_time(1970, 1, 2, 12, 0, 0), k_epoch_1970, 5), 1.5);
  EXPECT_EQ(time_difference(make_time(1969, 12, 31), k_epoch_1970, 5), -1.0);
}

TEST(TimeDifference, EqualMomentsGiveZero) {
  EXPECT_EQ(time_difference(k_epoch_1970, k_epoch_1970, 8), 0.0);
  EXPECT_EQ(time_difference(k_epoch_1970, k_epoch_1970, 5), 0.0);
  // Both beyond the last representable moment: equal once limited.
  EXPECT_EQ(time_difference(1e9, 2e9, 5), 0.0);
}

TEST(TimeDifference, LimitsToTheRepresentableYears) {
  EXPECT_DOUBLE_EQ(time_difference(-1e9, k_epoch_1970, 5), -657434.0 - 25569.0);
  // The upper limit is a moment late on 9999-12-31 and not its midnight, so the result lies
  // strictly between that day's number and the next.
  const double last = time_difference(1e9, k_epoch_1970, 5);
  EXPECT_GT(last, 2958465.0 - 25569.0);
  EXPECT_LT(last, 2958466.0 - 25569.0);
}

// Units other than 5 and 8 are tried here with 3. The 0 returned cannot be told apart from the
// result for two equal moments.
TEST(TimeDifference, OtherUnitsAndNonNumbersGiveZero) {
  EXPECT_EQ(time_difference(make_time(2013, 1, 4), k_epoch_1970, 3), 0.0);
  EXPECT_EQ(time_difference(std::numeric_limits<double>::quiet_NaN(), k_epoch_1970, 8), 0.0);
}

}  // namespace
