// The fetch scheduler's tick against the recording fake window, with a thread starter that
// records the start instead of starting a thread, so that a "running" cycle ends exactly
// where the test says.
#include "app/scheduler.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "app/event_log.hpp"
#include "app/handlers.hpp"
#include "app/settings.hpp"
#include "app/ui.hpp"
#include "base/system.hpp"
#include "feed/cycle.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_fake.hpp"

namespace {

int g_starts = 0;
CycleRoutine g_started_routine = nullptr;
bool g_starter_succeeds = true;
bool g_run_at_once = false;
std::int32_t g_fast_cycle_period = 0;

void test_cycle() {}

// A cycle that ends at once, the way every cycle ends.
void fast_cycle() { end_fetch_cycle(g_fast_cycle_period); }

bool recording_starter(CycleRoutine routine) {
  ++g_starts;
  g_started_routine = routine;
  if (!g_starter_succeeds) return false;
  if (g_run_at_once) routine();
  return true;
}

class SchedulerTick : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ui_reset();
    set_run_directory(dir_.path());
    set_browser_module_size(10380800);
    g_busy_flag.store(0);
    g_starts = 0;
    g_started_routine = nullptr;
    g_starter_succeeds = true;
    g_run_at_once = false;
    scheduler_set_thread_starter(&recording_starter);
    scheduler_set_cycle_routine(&test_cycle);
  }
  void TearDown() override {
    scheduler_set_thread_starter(nullptr);
    scheduler_set_cycle_routine(nullptr);
    g_busy_flag.store(0);
  }

  void set_browser_module_size(std::uintmax_t size) { set_browser_module_size(dir_, size); }
  // A sparse file of the given size, so that the host check finds the browser module.
  static void set_browser_module_size(const TempDir& dir, std::uintmax_t size) {
    dir.write_sparse("\\KVT_StockBrowser.dll", size);
  }
  // The state a test starts from: the check mark, the period in force and the busy flag.
  void given(bool feed_on, std::int32_t period, int busy) {
    fake_ui_set_checked(MenuItem::feed, feed_on);
    timer_set_period(period);
    g_busy_flag.store(busy);
    fake_ui_reset_periods();
  }
  static void fake_ui_reset_periods() { recorded_before_ = fake_ui_state().periods.size(); }
  // The periods set since given().
  static std::vector<std::int32_t> periods_since() {
    const auto all = fake_ui_state().periods;
    return {all.begin() + static_cast<std::ptrdiff_t>(recorded_before_), all.end()};
  }

  TempDir dir_;
  static inline std::size_t recorded_before_ = 0;
};

struct TickCase {
  const char* name;
  bool feed_on;
  std::int32_t period;
  int busy;
  const char* extra_file;  // put into the run directory before the tick, or nullptr
  std::vector<std::int32_t> periods_set;
  bool started;
  bool feed_on_after;
  int busy_after;
};

TEST_F(SchedulerTick, FollowsTheStepsForEachState) {
  const TickCase cases[] = {
      {"feed off while waiting", false, 240000, 0, nullptr, {0}, false, false, 0},
      {"feed off at the start-up period", false, 1000, 0, nullptr, {0}, false, false, 0},
      {"feed off after a cycle ended", false, 360000, 0, "\\zlib.dll", {0}, false, false, 0},
      {"start-up period becomes the retry period, check skipped",
       true,
       1000,
       0,
       "\\zlib.dll",
       {60000, 0},
       true,
       true,
       1},
      {"start-up period while a cycle runs", true, 1000, 1, nullptr, {60000}, false, true, 1},
      {"retry period while a cycle runs", true, 60000, 1, nullptr, {}, false, true, 1},
      {"fast pace skips the host check", true, 120000, 0, "\\KVTEDB.dll", {0}, true, true, 1},
      {"just below the threshold skips the host check", true, 239999, 0, "\\zlib.dll", {0}, true, true, 1},
      {"240000 runs the host check and passes", true, 240000, 0, nullptr, {0}, true, true, 1},
      {"240000 with a sentinel stops the feed", true, 240000, 0, "\\voruruve.dll", {0}, false, false, 0},
      {"480000 with a sentinel directory stops the feed",
       true,
       480000,
       0,
       "\\KVTRTD.dll\\",
       {0},
       false,
       false,
       0},
      {"failed check comes before the busy flag", true, 360000, 1, "\\KVTExcel.dll", {0}, false, false, 1},
      {"slow pace with a cycle still running", true, 360000, 1, nullptr, {}, false, true, 1},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake_ui_reset();
    g_starts = 0;
    TempDir run_dir;
    set_run_directory(run_dir.path());
    set_browser_module_size(run_dir, 10380800);
    if (c.extra_file != nullptr) {
      const Text name = c.extra_file;
      if (name.back() == '\\') {
        run_dir.make_dirs(name.substr(0, name.size() - 1));
      } else {
        run_dir.write(name, "x");
      }
    }
    given(c.feed_on, c.period, c.busy);

    on_timer_tick();

    EXPECT_EQ(periods_since(), c.periods_set);
    EXPECT_EQ(g_starts, c.started ? 1 : 0);
    EXPECT_EQ(menu_item_checked(MenuItem::feed), c.feed_on_after ? 1 : 0);
    EXPECT_EQ(g_busy_flag.load(), c.busy_after);
  }
}

TEST_F(SchedulerTick, HostCheckFailsOnABrowserModuleOfTheWrongSize) {
  event_log_open(dir_.join("\\zuraded.log"));
  for (std::uintmax_t size : {10380799u, 10380801u}) {
    SCOPED_TRACE(size);
    set_browser_module_size(size);
    given(true, 240000, 0);
    on_timer_tick();
    EXPECT_EQ(periods_since(), std::vector<std::int32_t>{0});
    EXPECT_EQ(menu_item_checked(MenuItem::feed), 0);
    EXPECT_EQ(g_starts, 0);
  }
  EXPECT_TRUE(event_log_flush(5000));
  event_log_open("");
  // The log says why the feed went off.
  const std::string log = dir_.read("\\zuraded.log");
  const std::string why =
      "feed switched off: the host check failed: this terminal's version is not the one zuraded is made for: "
      "its KVT_StockBrowser.dll is ";
  const std::string made_for =
      " bytes, where the version zuraded is made for has one of 10,380,800 bytes\r\n";
  EXPECT_NE(log.find(why + "10,380,799" + made_for), std::string::npos) << log;
  EXPECT_NE(log.find(why + "10,380,801" + made_for), std::string::npos) << log;
}

TEST_F(SchedulerTick, StartsTheConfiguredCycleRoutine) {
  given(true, 120000, 0);
  on_timer_tick();
  EXPECT_EQ(g_started_routine, &test_cycle);
}

TEST_F(SchedulerTick, ThreadThatCannotStartLeavesARetryInsteadOfAStuckFlag) {
  // The start refused, or memory running out as it is made.
  for (const bool out_of_memory : {false, true}) {
    SCOPED_TRACE(out_of_memory ? "memory ran out" : "no thread");
    g_starts = 0;
    g_starter_succeeds = out_of_memory;
    if (out_of_memory) fault_arm(FaultPoint::cycle_thread_start);
    given(true, 120000, 0);
    EXPECT_NO_THROW(on_timer_tick());
    EXPECT_EQ(g_starts, out_of_memory ? 0 : 1);
    EXPECT_EQ(periods_since(), (std::vector<std::int32_t>{0, 60000}));
    EXPECT_EQ(g_busy_flag.load(), 0);
  }
  EXPECT_EQ(fault_thrown(), 1);
  fault_disarm_all();
}

TEST_F(SchedulerTick, FeedOnAtStartRunsACycleAfterOneSecondThenFollowsItsPeriod) {
  on_window_created();  // no settings file: feed on, period 1000
  ASSERT_EQ(timer_get_period(), 1000);
  dir_.write("\\zlib.dll", "x");  // the ticks at 1000 and 60000 do not look
  on_timer_tick();
  EXPECT_EQ(fake_ui_state().periods, (std::vector<std::int32_t>{1000, 60000, 0}));
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(g_busy_flag.load(), 1);

  std::filesystem::remove(std::filesystem::path(dir_.join("\\zlib.dll")));
  end_fetch_cycle(240000);
  on_timer_tick();  // re-check passes: the next cycle starts
  EXPECT_EQ(g_starts, 2);
  EXPECT_EQ(timer_get_period(), 0);
}

TEST_F(SchedulerTick, CycleEndingInsideTheStartCallLeavesTheWaitingState) {
  g_run_at_once = true;
  g_fast_cycle_period = 120000;
  scheduler_set_cycle_routine(&fast_cycle);
  given(true, 1000, 0);
  on_timer_tick();
  EXPECT_EQ(periods_since(), (std::vector<std::int32_t>{60000, 0, 120000}));
  EXPECT_EQ(g_busy_flag.load(), 0);
}

TEST_F(SchedulerTick, FeedSwitchedOffWhileACycleRunsStopsAtTheFirstTickAfterIt) {
  given(true, 120000, 0);
  on_timer_tick();  // the cycle starts
  ASSERT_EQ(g_busy_flag.load(), 1);
  on_feed_toggle();  // off: the timer is left alone
  EXPECT_EQ(timer_get_period(), 0);
  end_fetch_cycle(360000);
  on_timer_tick();
  EXPECT_EQ(timer_get_period(), 0);
  EXPECT_EQ(g_starts, 1);
}

TEST_F(SchedulerTick, FeedSwitchedOnDuringACycleRetriesEveryMinuteUntilTheCycleEnds) {
  given(true, 120000, 0);
  on_timer_tick();   // the cycle starts
  on_feed_toggle();  // off
  on_feed_toggle();  // on again while the cycle still runs
  EXPECT_EQ(timer_get_period(), 1000);
  on_timer_tick();
  EXPECT_EQ(timer_get_period(), 60000);
  on_timer_tick();
  on_timer_tick();
  EXPECT_EQ(timer_get_period(), 60000);
  EXPECT_EQ(g_starts, 1);
  end_fetch_cycle(120000);
  on_timer_tick();
  EXPECT_EQ(g_starts, 2);
}

TEST_F(SchedulerTick, SentinelAppearingStopsTheFeedAndLeavesTheSettingsFile) {
  // 点播配置.ini holding [基本设置] 取FZQ数据=1
  const std::string settings_file = "\\\xb5\xe3\xb2\xa5\xc5\xe4\xd6\xc3.ini";
  const std::string settings =
      "[\xbb\xf9\xb1\xbe\xc9\xe8\xd6\xc3]\r\n\xc8\xa1"
      "FZQ\xca\xfd\xbe\xdd=1\r\n";
  dir_.write(settings_file, settings);
  on_window_created();
  on_timer_tick();  // 1000 -> 60000, cycle starts
  end_fetch_cycle(240000);
  dir_.write("\\zlib.dll", "x");
  on_timer_tick();
  EXPECT_EQ(timer_get_period(), 0);
  EXPECT_EQ(menu_item_checked(MenuItem::feed), 0);
  EXPECT_EQ(g_starts, 1);
  EXPECT_EQ(dir_.read(settings_file), settings);

  // Switching the feed on again starts cycles: the ticks at 1000 and 60000 do not look.
  on_feed_toggle();
  on_timer_tick();
  EXPECT_EQ(g_starts, 2);
}

TEST_F(SchedulerTick, EndOfACycleSetsThePeriodBeforeItClearsTheBusyFlag) {
  g_busy_flag.store(1);
  static std::vector<std::int32_t> busy_at_period;
  busy_at_period.clear();
  fake_ui_set_period_hook([](std::int32_t) { busy_at_period.push_back(g_busy_flag); });
  end_fetch_cycle(240000);
  fake_ui_set_period_hook(nullptr);
  EXPECT_EQ(busy_at_period, std::vector<std::int32_t>{1});
  EXPECT_EQ(fake_ui_state().period, 240000);
  EXPECT_EQ(g_busy_flag.load(), 0);
}

// The plug-in's cycle routine against the loopback server: the settings in force, the tray's
// tooltip, the period the cycle asks for, the busy flag cleared. A last stamp in the future
// keeps the list from being stored.
TEST_F(SchedulerTick, ScheduledCycleShowsTheUpdateTimeInTheTooltipAndEndsTheCycle) {
  LoopbackServer server;
  LoopbackResponse list;
  list.body = "{\"updatetime\":\"2013-01-04 15:00:03\",\"data\":[[\"000001\"]]}";
  server.set("/ygetblockallddxpm.php", list);
  const Settings saved = settings_current();
  Settings s = saved;
  s.feed_server_address = server.address();
  settings_set_current(s);
  const std::int64_t saved_stamp = g_last_update_stamp;
  g_last_update_stamp = INT_MAX;
  g_busy_flag.store(1);

  scheduled_fetch_cycle();
  settings_set_current(saved);
  g_last_update_stamp = saved_stamp;

  // FZQ处理器-更新时间【2013-01-04 15:00:03】
  EXPECT_EQ(fake_ui_state().tooltips,
            std::vector<Text>{"FZQ\xb4\xa6\xc0\xed\xc6\xf7-\xb8\xfc\xd0\xc2\xca\xb1\xbc\xe4\xa1\xbe"
                              "2013-01-04 15:00:03\xa1\xbf"});
  EXPECT_EQ(g_stale_flag.load(), 1);
  EXPECT_EQ(fake_ui_state().period, 120000 * (g_speed_class.load() + 1));
  EXPECT_EQ(g_busy_flag.load(), 0);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
