// The lines the plug-in and the tool write into the opt-in log: the start, the host check,
// the cycle's downloads with their server, and text from outside escaped in all of them.
#include "app/activity_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/event_log.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace {

class ActivityLog : public testing::Test {
 protected:
  void SetUp() override { event_log_open(dir_.join("\\zuraded.log")); }
  void TearDown() override {
    event_log_flush(5000);
    event_log_open("");
  }
  // The events written, without their times.
  std::vector<std::string> events() {
    EXPECT_TRUE(event_log_flush(5000));
    return log_events(dir_.exists("\\zuraded.log") ? dir_.read("\\zuraded.log") : std::string());
  }
  TempDir dir_;
};

TEST_F(ActivityLog, TheStartNamesVersionRunDirectorySettingsFileAndEachRefusedSetting) {
  Settings s = settings_builtin();
  s.refused = {{"feed_server_address", "127.0.0.1:18077 ; \xB2\xE2\xCA\xD4"},
               {"catalogue_server_address", "a b\r\nfeed switched on"},
               {"entry_pause_ms", "-5"}};
  // The run directory's name: 股票 and a backslash inside 俓.
  log_start("1.2.3+abc", "C:\\Stock Terminal \xB9\xC9\xC6\xB1\\\x82\x5C", s, true);
  log_start("1.2.3+abc", "C:\\T", settings_builtin(), false);
  const Settings builtin = settings_builtin();
  EXPECT_EQ(
      events(),
      (std::vector<std::string>{
          "plug-in started: version 1.2.3+abc, run directory C:\\Stock Terminal \xB9\xC9\xC6\xB1\\\x82\x5C, "
          "zuraded.ini found",
          "zuraded.ini: feed_server_address = \"127.0.0.1:18077 ; \xB2\xE2\xCA\xD4\" is refused: it holds a "
          "space; take the space out. Until it is corrected, the built-in feed server " +
              builtin.feed_server_address + " is used.",
          "zuraded.ini: catalogue_server_address = \"a b\\x0D\\x0Afeed switched on\" is refused: it holds a "
          "space; take the space out. Until it is corrected, the built-in catalogue server " +
              builtin.catalogue_server_address + " is used.",
          "zuraded.ini: entry_pause_ms = \"-5\" is refused: \"-\" cannot stand in a pause, which is digits "
          "only "
          "(milliseconds). Until it is corrected, the built-in pause of 30 ms applies.",
          "plug-in started: version 1.2.3+abc, run directory C:\\T, no zuraded.ini: built-in settings",
      }));
}

TEST_F(ActivityLog, TheHostCheckSaysWhy) {
  HostCheckReport passed;
  passed.passed = true;
  passed.browser_size = k_browser_module_size;
  HostCheckReport sentinel;
  sentinel.sentinel = "\\KVTEDB.dll";
  HostCheckReport missing;
  HostCheckReport short_one;
  short_one.browser_size = k_browser_module_size - 1;
  for (const HostCheckReport& r : {passed, sentinel, missing, short_one}) log_host_check(r);
  EXPECT_EQ(events(),
            (std::vector<std::string>{
                "host check passed: no sentinel file is present and KVT_StockBrowser.dll is 10,380,800 bytes",
                "host check failed: this terminal's version is not the one zuraded is made for: KVTEDB.dll "
                "in its folder marks another version; the plug-in stays idle",
                "host check failed: KVT_StockBrowser.dll is not in this folder, so this is not the folder of "
                "the terminal zuraded is made for; the plug-in stays idle",
                "host check failed: this terminal's version is not the one zuraded is made for: its "
                "KVT_StockBrowser.dll is 10,380,799 bytes, where the version zuraded is made for has one of "
                "10,380,800 bytes; the plug-in stays idle",
            }));
}

TEST_F(ActivityLog, DownloadLinesNameTheServerAndServerTextMakesNoLineOfItsOwn) {
  CycleReport r;
  r.block_download = {true, 200, 8316, 12, {}};
  r.block_ranking_downloaded = true;
  r.update_time = "2026-12-22 15:00:03\r\n2026-12-22 15:00:04.000 cycle start\x1b[2J \\x0A";
  r.usable_update_time = true;
  r.new_data = true;
  r.block_store.entries = 2;
  r.block_store.written = 1;
  r.block_store.failed = 1;
  r.block_store.failures = {{"\\data\\SH\\DAYSTAT\\60\r\n0.DAT", status_of(StatusCode::denied, 13)}};
  r.stock_download = {true, 0, 0, 90000, {}};
  r.stock_list_failure = ExchangeFailure::time_out;
  r.next_period_ms = 120000;
  r.speed_class = 1;
  log_cycle_start();
  log_cycle_report(r, "127.0.0.1:18077");
  CycleReport other;
  other.block_download = {true, 404, 4, 3, {}};
  other.block_ranking_downloaded = true;
  log_cycle_report(other, "feed.example");
  const std::vector<std::string> e = events();
  ASSERT_EQ(e.size(), 9u);
  EXPECT_EQ(e[0], "cycle start");
  EXPECT_EQ(e[1], "download /ygetblockallddxpm.php from 127.0.0.1:18077: HTTP 200, 8,316 bytes, 12 ms");
  EXPECT_EQ(
      e[2],
      "update time 2026-12-22 15:00:03\\x0D\\x0A2026-12-22 15:00:04.000 cycle start\\x1B[2J \\\\x0A: new");
  // A path keeps its backslashes, as the tool prints paths.
  EXPECT_EQ(e[3],
            "store block list: 2 entries, 1 written, 0 skipped, 1 failed; first failures: "
            "data\\SH\\DAYSTAT\\60\\x0D\\x0A0.DAT (permission denied (system error 13))");
  EXPECT_EQ(e[4].rfind("download /ygetnewallddxpm.php from 127.0.0.1:18077: failed after 90,000 ms: ", 0), 0u)
      << e[4];
  EXPECT_EQ(e[6], "download /ygetblockallddxpm.php from feed.example:80: failed: HTTP 404, 4 bytes, 3 ms");
  // Only the real start of the cycle counts as one.
  EXPECT_EQ(event_log_last_cycle(dir_.read("\\zuraded.log")), dir_.read("\\zuraded.log"));
}

// A list cut short says how much of it came, and that nothing of it was stored.
TEST_F(ActivityLog, CutDownloadSaysHowMuchCame) {
  CycleReport r;
  r.block_download = {true, 200, 0, 15, {4158, 8316}};
  r.block_ranking_failure = ExchangeFailure::cut;
  r.next_period_ms = 240000;
  log_cycle_report(r, "127.0.0.1:18077");
  const std::vector<std::string> e = events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(
      e[0],
      "download /ygetblockallddxpm.php from 127.0.0.1:18077: failed after 15 ms: the body was cut short: "
      "received 4,158 of 8,316 bytes (HTTP 200)");
}

TEST_F(ActivityLog, TheBlockListUpdateNamesItsServer) {
  CatalogueReport r;
  r.lists[0].relative_path = "\\userdata\\SelfData\\a.str";
  r.lists[0].written = true;
  r.lists[0].entries = 3;
  r.lists[1].relative_path = "\\userdata\\SelfData\\b.str";
  r.lists[1].reason = "the catalogue was not downloaded or is empty";
  log_catalogue_report(r, "127.0.0.1:18078");
  const std::vector<std::string> e = events();
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0], "update of the block lists from 127.0.0.1:18078");
  EXPECT_EQ(e[1], "update a.str: written, 3 entries");
  EXPECT_EQ(e[2], "update b.str: not written: the catalogue was not downloaded or is empty");
}

}  // namespace
