// The block list's update time: the text the list carries, the day number of the records and
// the update stamp, both ways.
#include <gtest/gtest.h>

#include <cstdint>

#include "formats/ranking_list.hpp"

namespace {

// Days and seconds since 1970-01-01 as the calendar gives them, not as the code computes them.
struct UsableCase {
  const char* text;
  std::uint16_t day;
  std::int64_t stamp;
};

TEST(UpdateTime, ReadsTheDayNumberAndTheStampOfARealDateAndTime) {
  const UsableCase cases[] = {
      {"1970-01-01 00:00:00", 0, 0},
      {"2013-01-04 15:00:03", 15709, 1357311603},
      {"2013-01-01 00:00:00", 15706, 1356998400},
      {"2026-12-22 23:59:59", 20809, 1797983999},
      {"2000-02-29 12:00:00", 11016, 951825600},   // leap year: divisible by 400
      {"2100-02-28 23:59:59", 47540, 4107542399},  // the day before 2100-03-01: 2100 has no 29th
      {"2100-03-01 00:00:00", 47541, 4107542400},
      {"2024-02-29 00:00:00", 19782, 1709164800},  // leap year: divisible by 4
      {"1972-02-29 00:00:00", 789, 68169600},
      {"2038-01-19 03:14:07", 24855, 2147483647},  // the last second of a signed 32-bit count
      {"2038-01-19 03:14:08", 24855, 2147483648},
      {"2106-02-07 06:28:16", 49710, 4294967296},  // past 32 bits altogether
      {"2149-06-06 23:59:59", 65535, 5662310399},  // the last day of a 2-byte day number
  };
  for (const UsableCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<UpdateTime> t = parse_update_time(c.text);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->day, c.day);
    EXPECT_EQ(t->stamp, c.stamp);
    EXPECT_TRUE(ranking_update_time_usable(c.text));
    // Back again: the stamp gives the same text, and the day is the stamp's.
    EXPECT_EQ(update_time_text(t->stamp), c.text);
    EXPECT_EQ(t->stamp / 86400, t->day);
    EXPECT_EQ(day_number_text(t->day), std::string(c.text).substr(0, 10));
  }
}

// The date of a day number is made on its own, not cut from the update time: the same for
// every day a day number can hold.
TEST(UpdateTime, TheDateOfEveryDayNumberIsTheUpdateTimesDate) {
  for (unsigned day = 0; day <= 0xFFFF; ++day) {
    const std::string want = update_time_text(static_cast<std::int64_t>(day) * 86400).substr(0, 10);
    if (day_number_text(static_cast<std::uint16_t>(day)) != want) {
      ADD_FAILURE() << "day " << day << ": " << day_number_text(static_cast<std::uint16_t>(day)) << " against "
                    << want;
      return;
    }
  }
}

TEST(UpdateTime, AnythingButARealDateAndTimeOfThatFormIsUnusable) {
  const char* const cases[] = {
      "",
      "x-y",
      "-",
      "2026-13-01 15:00:03",  // no 13th month
      "2026-00-10 15:00:03",
      "2026-02-30 15:00:03",  // no 30 February
      "2026-02-29 15:00:03",  // 2026 is no leap year
      "2100-02-29 15:00:03",  // nor is 2100 (divisible by 100, not by 400)
      "1900-02-29 15:00:03",  // 1900 neither, and before the day numbers begin anyway
      "2026-04-31 15:00:03",
      "2026-01-00 15:00:03",
      "2026-01-32 15:00:03",
      "2026-12-22 24:00:00",
      "2026-12-22 23:60:00",
      "2026-12-22 23:59:60",
      "2026-12-22",
      "2026-12-22 15:00",
      "20261222150003",
      "2026-12-22 15:00:03 ",
      " 2026-12-22 15:00:03",
      "2026-12-22T15:00:03",
      "2026/12/22 15:00:03",
      "2026-12-2215:00:03",
      "2026-1-22 15:00:03",
      "+026-12-22 15:00:03",
      "2026-12-22 15:00:03\r\n",
      "1969-12-31 23:59:59",  // before the day numbers begin
      "2149-06-07 00:00:00",  // past the last day number of two bytes
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_update_time(text).has_value());
    EXPECT_FALSE(ranking_update_time_usable(text));
  }
}

// Every second of a day and every day of a few years read back as they were written.
TEST(UpdateTime, EveryStampOfARangeGoesToTextAndBack) {
  for (std::int64_t stamp = 0; stamp < 2 * 86400; stamp += 1) {
    const Text text = update_time_text(stamp);
    const std::optional<UpdateTime> t = parse_update_time(text);
    ASSERT_TRUE(t.has_value()) << text;
    ASSERT_EQ(t->stamp, stamp) << text;
  }
  // Noon of every day from 1970 into 2149, leap days and year ends included.
  for (std::int64_t day = 0; day <= 65535; ++day) {
    const std::int64_t stamp = day * 86400 + 43200;
    const Text text = update_time_text(stamp);
    const std::optional<UpdateTime> t = parse_update_time(text);
    ASSERT_TRUE(t.has_value()) << text;
    ASSERT_EQ(t->day, day) << text;
    ASSERT_EQ(t->stamp, stamp) << text;
  }
}

}  // namespace
