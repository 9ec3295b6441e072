// The plug-in's status file: what it says after the start (the host check passed or failed),
// after a cycle that stored the lists and after one that failed, with the log off; and that a
// status file that cannot be written leaves the feed as it was.
#include "app/status_file.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/event_log.hpp"
#include "app/scheduler.hpp"
#include "app/settings.hpp"
#include "base/encoding.hpp"
#include "base/messages.hpp"
#include "base/system.hpp"
#include "support/loopback_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_fake.hpp"

namespace {

std::string sample(const char* name) { return read_native_file(std::string(ZR_FEED_SAMPLES) + "/" + name); }

class StatusFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ui_reset();
    event_log_open("");  // the log off: the status is written all the same
    set_run_directory(dir_.path());
    for (const char* market : {"SH", "SZ", "B$"})
      dir_.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
    saved_ = settings_current();
    saved_stamp_ = g_last_update_stamp;
    g_last_update_stamp = 0;
  }
  void TearDown() override {
    settings_set_current(saved_);
    g_last_update_stamp = saved_stamp_;
    g_busy_flag.store(0);
  }
  // The plug-in's start with the settings in force and a passing host check.
  void start(const Text& server) {
    Settings s = settings_builtin();
    s.feed_server_address = server;
    s.entry_pause_ms = 0;
    settings_set_current(s);
    HostCheckReport passed;
    passed.passed = true;
    passed.browser_size = k_browser_module_size;
    status_file_start("1.2.3+abc", dir_.path(), s, passed);
  }
  PluginStatus status() const {
    PluginStatus st;
    EXPECT_TRUE(status_file_parse(dir_.read(k_status_file), st)) << dir_.read(k_status_file);
    return st;
  }
  TempDir dir_;
  Settings saved_;
  std::int64_t saved_stamp_ = 0;
};

TEST_F(StatusFile, AfterACycleItTellsWhenWhatEachListGaveAndTheNextFetch) {
  LoopbackServer server;
  LoopbackResponse block, stock;
  block.body = sample("ygetblockallddxpm.php");
  stock.body = sample("ygetnewallddxpm.php");
  server.set("/ygetblockallddxpm.php", block);
  server.set("/ygetnewallddxpm.php", stock);
  start(server.address());
  EXPECT_EQ(status().state, "running");
  EXPECT_TRUE(status().cycle.empty());

  g_busy_flag.store(1);
  scheduled_fetch_cycle();
  const PluginStatus st = status();
  EXPECT_FALSE(dir_.exists("\\zuraded.log"));
  EXPECT_EQ(st.version, "1.2.3+abc");
  EXPECT_TRUE(st.host_check_passed);
  EXPECT_EQ(st.state, "running");
  EXPECT_EQ(st.cycle.size(), 19u) << st.cycle;
  EXPECT_EQ(st.block_list, "update time 2026-12-22 15:00:03 is new: 30 entries, 30 written, 0 failed");
  EXPECT_EQ(st.stock_list, "50 entries, 50 written, 0 failed");
  EXPECT_EQ(st.files_written, 80);
  EXPECT_EQ(st.files_failed, 0);
  // The next fetch lies the period the cycle asked for after the cycle's end.
  EXPECT_GT(st.next_fetch, st.cycle);
  EXPECT_EQ(fake_ui_state().period, (g_speed_class.load() + g_stale_flag.load()) * 120000);
  EXPECT_EQ(g_busy_flag.load(), 0);

  status_file_end(dir_.path());
  EXPECT_EQ(status().state, "ended");
  EXPECT_EQ(status().files_written, 80);  // the last cycle is kept
  EXPECT_FALSE(status().ended.empty());
}

TEST_F(StatusFile, AfterAFailedCycleItTellsWhy) {
  std::string gone_address;
  {
    LoopbackServer gone;
    gone_address = gone.address();
  }
  start(gone_address);
  g_busy_flag.store(1);
  scheduled_fetch_cycle();
  const PluginStatus st = status();
  EXPECT_EQ(st.block_list, "failed: connection refused or the server unreachable");
  EXPECT_EQ(st.stock_list, "not asked: the block list brought nothing new");
  EXPECT_EQ(st.files_written, 0);
  EXPECT_FALSE(st.next_fetch.empty());
  EXPECT_EQ(g_busy_flag.load(), 0);
}

TEST_F(StatusFile, AfterAFailedHostCheckItTellsWhyTheSettingsRefusedToo) {
  dir_.write("\\zuraded.ini", "[servers]\r\nfeed_server_adress=h\r\n[feed]\r\nproxy=http://p:1\r\n");
  const Settings s = settings_load(dir_.path());
  HostCheckReport failed;
  failed.sentinel = "\\KVTEDB.dll";
  status_file_start("1.2.3+abc", dir_.path(), s, failed);
  const PluginStatus st = status();
  EXPECT_FALSE(st.host_check_passed);
  EXPECT_EQ(st.state, "stopped at start");
  EXPECT_EQ(
      st.host_check_reason,
      "this terminal's version is not the one zuraded is made for: KVTEDB.dll in its folder marks another "
      "version");
  ASSERT_EQ(st.settings.size(), 2u);
  EXPECT_EQ(st.settings[0], unknown_setting_text(s.unknown[0]));
  EXPECT_EQ(st.settings[1], refused_setting_text(s.refused[0], s.ini_encoding));
  EXPECT_TRUE(st.cycle.empty());
}

// On a Chinese system what the file shows a user is Chinese (GBK, for Notepad there); its keys
// and its words of verdict and state, which zuraded check reads, stay as they are.
TEST_F(StatusFile, ItsShownTextsAreInTheLanguageInForceItsWordsStay) {
  const auto gbk = [](const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(utf8_to_gbk(utf8, out)) << utf8;
    return out;
  };
  HostCheckReport failed;
  failed.sentinel = "\\KVTEDB.dll";
  CycleReport cycle;
  cycle.block_download = {true, 200, 8316, 12, {}};
  cycle.block_ranking_downloaded = true;
  cycle.update_time = "2026-12-22 15:00:03";
  cycle.usable_update_time = true;
  cycle.new_data = true;
  cycle.block_store.entries = 30;
  cycle.block_store.written = 30;
  cycle.stock_download = {true, 200, 100, 3, {}};
  cycle.stock_list_downloaded = true;
  cycle.next_period_ms = 120000;
  set_message_language(Language::zh);
  status_file_start("1.2.3+abc", dir_.path(), settings_builtin(), failed);
  status_file_cycle(dir_.path(), cycle);
  set_message_language(Language::en);
  const std::string file = dir_.read(k_status_file);
  for (const std::string& line : std::vector<std::string>{
           "zuraded status\r\n",
           "\r\nhost check: failed\r\n",
           "\r\nhost check reason: " +
               gbk("这个终端不是 zuraded 适用的版本：终端文件夹里的 KVTEDB.dll 表明它是另一个版本") + "\r\n",
           "\r\nstate: stopped at start\r\n",
           "\r\nblock list: " +
               gbk("更新时间 2026-12-22 15:00:03 是新数据：共 30 条，写入 30 个，失败 0 个") + "\r\n",
           "\r\nstock list: " + gbk("列表里没有“nowdate”日期标记：没有保存") + "\r\n",
           "\r\nfiles written: 30\r\n",
       }) {
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  }
  const PluginStatus st = status();
  EXPECT_FALSE(st.host_check_passed);
  EXPECT_EQ(st.state, "stopped at start");
}

// Where the status cannot go (a folder of its name), the cycle runs and ends as ever.
TEST_F(StatusFile, AStatusThatCannotBeWrittenLeavesTheFeedAlone) {
  dir_.make_dirs(k_status_file);
  LoopbackServer server;
  LoopbackResponse block;
  block.body = sample("ygetblockallddxpm.php");
  server.set("/ygetblockallddxpm.php", block);
  start(server.address());
  g_last_update_stamp = INT_MAX;  // not newer: nothing is stored
  g_busy_flag.store(1);
  scheduled_fetch_cycle();
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(fake_ui_state().period, (g_speed_class.load() + 1) * 120000);
  EXPECT_EQ(g_busy_flag.load(), 0);
}

TEST(StatusFileText, ReadsBackWhatItWrites) {
  PluginStatus s;
  s.version = "0.1.0+abc";
  s.started = "2027-01-03 14:30:02";
  s.host_check_passed = true;
  s.host_check_reason =
      "no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes";
  s.settings = {
      "zuraded.ini: proxy = \"127.0.0.1\xEF\xBC\x9A"
      "8080\" is refused"};
  s.state = "running";
  s.cycle = "2027-01-03 14:32:10";
  s.block_list = "update time 2027-01-03 14:32:00 is new: 30 entries, 30 written, 0 failed";
  s.stock_list = "50 entries, 50 written, 0 failed";
  s.files_written = 80;
  s.next_fetch = "2027-01-03 14:36:10";
  const std::string text = status_file_text(s);
  EXPECT_EQ(text.rfind("zuraded status\r\nversion: 0.1.0+abc\r\n", 0), 0u) << text;
  // A line break inside a value makes no line of its own.
  PluginStatus odd = s;
  odd.block_list = "a\r\nstate: ended";
  PluginStatus back;
  ASSERT_TRUE(status_file_parse(status_file_text(odd), back));
  EXPECT_EQ(back.state, "running");
  ASSERT_TRUE(status_file_parse(text, back));
  EXPECT_EQ(back.version, s.version);
  EXPECT_EQ(back.started, s.started);
  EXPECT_EQ(back.host_check_reason, s.host_check_reason);
  EXPECT_EQ(back.settings, s.settings);
  EXPECT_EQ(back.cycle, s.cycle);
  EXPECT_EQ(back.block_list, s.block_list);
  EXPECT_EQ(back.stock_list, s.stock_list);
  EXPECT_EQ(back.files_written, 80);
  EXPECT_EQ(back.next_fetch, s.next_fetch);
  EXPECT_FALSE(status_file_parse("something else\r\nstate: running\r\n", back));
}

}  // namespace
