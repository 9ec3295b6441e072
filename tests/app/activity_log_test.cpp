// The lines the plug-in and the tool write into the opt-in log: the start, the host check,
// the cycle's downloads with their server, and text from outside escaped in all of them.
#include "app/activity_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/event_log.hpp"
#include "base/encoding.hpp"
#include "base/messages.hpp"
#include "support/log_lines.hpp"
#include "support/temp_dir.hpp"

namespace {

// Each test hands settings or hand-built reports to the log functions and compares the text that
// ends up in a real file in a temporary directory. The fixture opens the log before each test;
// events() waits for the queued lines to be written and then reads the file back. The log is state
// of the process, not an object of the fixture, so the teardown switches it off before dir_ goes
// away.
class ActivityLog : public testing::Test {
 protected:
  void SetUp() override { event_log_open(dir_.join("\\zuraded.log")); }
  void TearDown() override {
    event_log_flush(5000);
    event_log_open("");
  }
  // The events written, without their times.
  std::vector<std::string> events() {
    // EXPECT and not ASSERT, because ASSERT_TRUE returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(event_log_flush(5000));
    // A missing file counts as an empty log, so the test fails on its comparison of events.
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
                "host check passed: no file in the folder marks another version, and KVT_StockBrowser.dll is "
                "10,380,800 bytes",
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
  // Only the first three lines are checked; more may follow them.
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0], "update of the block lists from 127.0.0.1:18078");
  EXPECT_EQ(e[1], "update a.str: written, 3 entries");
  EXPECT_EQ(e[2], "update b.str: not written: the catalogue was not downloaded or is empty");
}

// The log and the status file are GBK, as Notepad reads them on a Chinese system: every
// message they may write has a GBK form in both languages (the tool's own, which it prints in
// UTF-8, may hold what GBK has not).
TEST(ActivityLogTexts, EveryMessageTheLogOrTheStatusFileWritesHasAGbkForm) {
  const char* const written[] = {"log_", "status_", "check_host_reason_", "check_host_sentinel_", "setting",
                                 "ini_", "list_"};
  std::size_t checked = 0;
  for (const MessageEntry& e : message_catalogue()) {
    const std::string id = e.id;
    if (std::none_of(std::begin(written), std::end(written),
                     [&](const char* start) { return id.rfind(start, 0) == 0; }))
      continue;
    ++checked;
    std::string gbk;
    EXPECT_TRUE(utf8_to_gbk(e.en, gbk)) << id;
    EXPECT_TRUE(utf8_to_gbk(e.zh, gbk)) << id;
  }
  EXPECT_GT(checked, 50u);
}

// Each line in both languages, as the user reads it: the Chinese written in GBK, the figures,
// the names of files and servers and the time stamps the same in both.
TEST_F(ActivityLog, EachLineIsInTheLanguageInForce) {
  HostCheckReport passed;
  passed.passed = true;
  passed.browser_size = k_browser_module_size;
  HostCheckReport sentinel;
  sentinel.sentinel = "\\KVTEDB.dll";
  CycleReport cycle;
  cycle.block_download = {true, 200, 8316, 12, {}};
  cycle.block_ranking_downloaded = true;
  cycle.update_time = "2026-12-22 15:00:03";
  cycle.usable_update_time = true;
  cycle.new_data = true;
  cycle.block_store.entries = 2;
  cycle.block_store.written = 1;
  cycle.block_store.failed = 1;
  cycle.block_store.failures = {{"\\data\\SH\\DAYSTAT\\600000.DAT", status_of(StatusCode::denied, 13)}};
  cycle.stock_download = {true, 404, 4, 3, {}};
  cycle.stock_list_downloaded = true;
  cycle.stamp_restored = true;
  cycle.next_period_ms = 240000;
  CycleReport stale;
  stale.block_download = {true, 0, 0, 5, {}};
  stale.block_ranking_failure = ExchangeFailure::cut;
  stale.block_download.cut = {4158, 8316};
  stale.next_period_ms = 60000;
  CatalogueReport update;
  update.lists[0].relative_path = "\\userdata\\SelfData\\\xD0\xD0\xD2\xB5.str";  // 行业.str
  update.lists[0].written = true;
  update.lists[0].entries = 3;
  for (std::size_t i = 1; i < std::size(update.lists); ++i) {
    update.lists[i].relative_path = "\\userdata\\SelfData\\b.str";
    update.lists[i].reason = "the catalogue was not downloaded or is empty";  // the update's own words
  }
  const std::string not_written = "update b.str: not written: the catalogue was not downloaded or is empty";
  const std::string not_written_zh = "更新 b.str：没有写入：the catalogue was not downloaded or is empty";
  struct Case {
    const char* name;
    std::function<void()> log;
    std::vector<std::string> en, zh;  // the events; the Chinese in UTF-8
  };
  // Made in the language in force: the reasons of the layers below are theirs to translate.
  const auto cases = [&] {
    return std::vector<Case>{
        {"the start",
         [] { log_start("1.2.3", "C:\\\xB9\xC9\xC6\xB1", settings_builtin(), false); },
         {"plug-in started: version 1.2.3, run directory C:\\\xB9\xC9\xC6\xB1, no zuraded.ini: built-in "
          "settings"},
         {"插件已启动：版本 1.2.3，终端文件夹 C:\\股票，没有 zuraded.ini：使用内置设置"}},
        {"the host check",
         [&] { log_host_check(passed), log_host_check(sentinel); },
         {"host check passed: no file in the folder marks another version, and KVT_StockBrowser.dll is "
          "10,380,800 bytes",
          "host check failed: this terminal's version is not the one zuraded is made for: KVTEDB.dll in its "
          "folder marks another version; the plug-in stays idle"},
         {"终端版本核对通过：没有表明其他版本的标记文件，KVT_StockBrowser.dll 正好是 10,380,800 字节",
          "终端版本核对未通过：这个终端不是 zuraded 适用的版本：终端文件夹里的 KVTEDB.dll "
          "表明它是另一个版本；"
          "插件在这个终端里不工作"}},
        {"a cycle",
         [&] { log_cycle_start(), log_cycle_report(cycle, "127.0.0.1:18077"); },
         {"cycle start", "download /ygetblockallddxpm.php from 127.0.0.1:18077: HTTP 200, 8,316 bytes, 12 ms",
          "update time 2026-12-22 15:00:03: new",
          "store block list: 2 entries, 1 written, 0 skipped, 1 failed; first failures: "
          "data\\SH\\DAYSTAT\\600000.DAT (" +
              status_text(status_of(StatusCode::denied, 13)) + ")",
          "download /ygetnewallddxpm.php from 127.0.0.1:18077: failed: HTTP 404, 4 bytes, 3 ms",
          "stock list not stored: it holds no \"nowdate\" after its first byte",
          "a list was not stored whole: the next cycle fetches this day again", "next fetch in 4 minutes"},
         {"开始一轮数据更新",
          "从 127.0.0.1:18077 下载 /ygetblockallddxpm.php：HTTP 200，8,316 字节，用时 12 毫秒",
          "更新时间 2026-12-22 15:00:03：是新数据",
          "保存板块排行：共 2 条，写入 1 个，跳过 0 个，失败 1 "
          "个；最先失败的：data\\SH\\DAYSTAT\\600000.DAT（" +
              status_text(status_of(StatusCode::denied, 13)) + "）",
          "从 127.0.0.1:18077 下载 /ygetnewallddxpm.php：失败：服务器回答 HTTP 404，4 字节，用时 3 毫秒",
          "个股排行没有保存：列表里没有“nowdate”日期标记",
          "有一个列表没有完整保存：下一轮会重新获取这一天的数据", "4 分钟后再次更新"}},
        {"a failed download",
         [&] { log_cycle_report(stale, "feed.example"); },
         {"download /ygetblockallddxpm.php from feed.example:80: failed after 5 ms: " +
              exchange_failure_reason(ExchangeFailure::cut, {}, {4158, 8316}),
          "next fetch in 1 minute"},
         {"从 feed.example:80 下载 /ygetblockallddxpm.php：5 毫秒后失败：" +
              exchange_failure_reason(ExchangeFailure::cut, {}, {4158, 8316}),
          "1 分钟后再次更新"}},
        {"the block list update",
         [&] { log_catalogue_report(update, "127.0.0.1:18078"); },
         {"update of the block lists from 127.0.0.1:18078", "update \xD0\xD0\xD2\xB5.str: written, 3 entries",
          not_written, not_written, not_written, not_written},
         {"从 127.0.0.1:18078 更新自定义板块", "更新 行业.str：已写入，共 3 条", not_written_zh,
          not_written_zh, not_written_zh, not_written_zh}},
        {"the feed switched",
         [&] { log_feed_switched(true), log_feed_stopped_by_host_check(sentinel); },
         {"feed switched on",
          "feed switched off: the host check failed: this terminal's version is not the one zuraded is made "
          "for: KVTEDB.dll in its folder marks another version"},
         {"资金流向数据更新已打开",
          "资金流向数据更新已关闭：终端版本核对未通过：这个终端不是 zuraded 适用的版本：终端文件夹里的 "
          "KVTEDB.dll "
          "表明它是另一个版本"}},
    };
  };
  for (const Language language : {Language::en, Language::zh}) {
    set_message_language(language);
    const std::vector<Case> made = cases();
    set_message_language(Language::en);
    for (const Case& c : made) {
      dir_.write("\\zuraded.log", "");
      set_message_language(language);
      c.log();
      const std::vector<std::string> got = events();
      set_message_language(Language::en);
      std::vector<std::string> want;
      for (const std::string& e : language == Language::en ? c.en : c.zh) {
        std::string gbk;
        EXPECT_TRUE(utf8_to_gbk(e, gbk) || language == Language::en) << e;
        want.push_back(language == Language::en ? e : gbk);
      }
      EXPECT_EQ(got, want) << c.name << (language == Language::en ? " in English" : " in Chinese");
    }
  }
}

}  // namespace
