// The opt-in log's writer: lines with the time and CR LF, appended; rotation at 1 MiB to
// NAME.1; nothing at all while it is off; an error of the file never reaches the caller.
#include "app/event_log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/temp_dir.hpp"

namespace {

class EventLog : public testing::Test {
 protected:
  void TearDown() override {
    event_log_flush(5000);
    event_log_open("");
  }
  Text log_path() const { return dir_.join("\\zuraded.log"); }
  TempDir dir_;
};

TEST_F(EventLog, AppendsTimedLinesEndingInCrLf) {
  dir_.write("\\zuraded.log", "an earlier line\r\n");
  event_log_open(log_path());
  event_log_line("cycle start");
  event_log_line("next period 120,000 ms");
  ASSERT_TRUE(event_log_flush(5000));
  const std::string log = dir_.read("\\zuraded.log");
  const std::regex expected(
      "an earlier line\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} cycle start\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} next period 120,000 ms\r\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST_F(EventLog, OffWritesNoFile) {
  event_log_open("");
  EXPECT_FALSE(event_log_enabled());
  event_log_line("cycle start");
  EXPECT_TRUE(event_log_flush(5000));
  EXPECT_FALSE(dir_.exists("\\zuraded.log"));
}

TEST_F(EventLog, AtOneMebibyteTheFileBecomesNameDotOneAndANewOneStarts) {
  const std::string almost(static_cast<std::size_t>(k_event_log_rotate_bytes) - 10, 'x');
  dir_.write("\\zuraded.log", almost);
  dir_.write("\\zuraded.log.1", "the older one, dropped");
  event_log_open(log_path());
  event_log_line("cycle start");
  ASSERT_TRUE(event_log_flush(5000));
  EXPECT_EQ(dir_.read("\\zuraded.log.1"), almost);
  const std::string fresh = dir_.read("\\zuraded.log");
  EXPECT_EQ(fresh.size(), 24u + 11u + 2u) << fresh;  // time, space, "cycle start", CR LF
  EXPECT_EQ(fresh.substr(24), "cycle start\r\n");
}

TEST_F(EventLog, AFileThatCannotBeWrittenCostsTheCallerNothingAndIsToldLater) {
  event_log_open(dir_.join("\\missing folder\\zuraded.log"));
  event_log_line("cycle start");  // returns at once; the write fails on the writer's thread
  ASSERT_TRUE(event_log_flush(5000));
  event_log_open(log_path());
  event_log_line("feed switched on");
  ASSERT_TRUE(event_log_flush(5000));
  const std::string log = dir_.read("\\zuraded.log");
  EXPECT_NE(log.find(" 1 earlier lines dropped\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" feed switched on\r\n"), std::string::npos) << log;
}

TEST_F(EventLog, PathsAreRelativeToTheRunDirectoryUnlessFull) {
  EXPECT_EQ(event_log_path("C:\\T", ""), "");
  EXPECT_EQ(event_log_path("C:\\T", "zuraded.log"), "C:\\T\\zuraded.log");
  EXPECT_EQ(event_log_path("C:\\T", "logs\\z.log"), "C:\\T\\logs\\z.log");
  EXPECT_EQ(event_log_path("C:\\T", "D:\\logs\\z.log"), "D:\\logs\\z.log");
  EXPECT_EQ(event_log_path("C:\\T", "\\\\server\\share\\z.log"), "\\\\server\\share\\z.log");
  EXPECT_EQ(event_log_path("/t", "/var/log/z.log"), "/var/log/z.log");
}

TEST_F(EventLog, LastCycleIsEverythingFromTheLastCycleStart) {
  const std::string one = "2026-12-23 10:00:00.000 cycle start\r\n2026-12-23 10:00:01.000 next period 1\r\n";
  const std::string two = "2026-12-23 10:02:00.000 cycle start\r\n2026-12-23 10:02:01.000 next period 2\r\n";
  const std::string off = "2026-12-23 10:03:00.000 feed switched off\r\n";
  EXPECT_EQ(event_log_last_cycle(one + two + off), two + off);
  EXPECT_EQ(event_log_last_cycle(one), one);
  EXPECT_EQ(event_log_last_cycle(off), "");
  EXPECT_EQ(event_log_last_cycle(""), "");
  // A line that only mentions the words is no cycle's start.
  const std::string mention =
      "2026-12-23 10:04:00.000 update \xd0\xd0\xd2\xb5.str: cycle start\r\n";  // 行业.str
  EXPECT_EQ(event_log_last_cycle(one + mention), one + mention);
}

}  // namespace
