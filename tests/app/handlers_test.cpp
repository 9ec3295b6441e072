// The tray window's handlers against the recording fake window: creation and the settings
// file, tray notifications, the feed toggle, the update and exit commands.
#include "app/handlers.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/event_log.hpp"
#include "app/settings.hpp"
#include "app/ui.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "feed/cycle.hpp"
#include "formats/catalogue_markers.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_fake.hpp"

namespace {

// The tray window's texts in GBK: the settings file's name, its section and key, the
// balloons.
const std::string k_settings_ini = "\\\xb5\xe3\xb2\xa5\xc5\xe4\xd6\xc3.ini";  // \点播配置.ini
const std::string k_section = "[\xbb\xf9\xb1\xbe\xc9\xe8\xd6\xc3]\r\n";       // [基本设置]
const std::string k_key =
    "\xc8\xa1"
    "FZQ\xca\xfd\xbe\xdd";                       // 取FZQ数据
const std::string k_other = "\xc6\xe4\xcb\xfb";  // 其他
const std::string k_updating =                   // 正在更新Marvane自定义数据，请等待！
    "\xd5\xfd\xd4\xda\xb8\xfc\xd0\xc2Marvane\xd7\xd4\xb6\xa8\xd2\xe5\xca\xfd\xbe\xdd\xa3\xac\xc7\xeb\xb5\xc8"
    "\xb4\xfd\xa3\xa1";
const std::string k_done =  // 更新Marvane自定义数据完成！
    "\xb8\xfc\xd0\xc2Marvane\xd7\xd4\xb6\xa8\xd2\xe5\xca\xfd\xbe\xdd\xcd\xea\xb3\xc9\xa3\xa1";

// The settings file as the Windows profile functions write it: GBK bytes, CR LF.
const std::string k_ini_on = k_section + k_key + "=1\r\n";
const std::string k_ini_off = k_section + k_key + "=0\r\n";

class TrayHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ui_reset();
    set_run_directory(dir_.path());
  }
  TempDir dir_;
};

TEST_F(TrayHandlers, CreationShowsTheIdleIconAndHidesTheWindow) {
  on_window_created();
  const FakeUi ui = fake_ui_state();
  EXPECT_TRUE(ui.icon_present);
  EXPECT_EQ(ui.tooltips, std::vector<Text>{"FZQ\xb4\xa6\xc0\xed\xc6\xf7"});  // FZQ处理器
  EXPECT_EQ(ui.hide_calls, 1);
}

TEST_F(TrayHandlers, NoSettingsFileSwitchesTheFeedOnWithoutCreatingTheFile) {
  on_window_created();
  const FakeUi ui = fake_ui_state();
  EXPECT_TRUE(ui.checked[static_cast<int>(MenuItem::feed)]);
  EXPECT_EQ(ui.periods, std::vector<std::int32_t>{1000});
  EXPECT_FALSE(dir_.exists(k_settings_ini));
}

TEST_F(TrayHandlers, OnlyTheExactValueOneSwitchesTheFeedOn) {
  struct Case {
    std::string file;
    bool on;
  };
  const Case cases[] = {
      {k_section + k_key + "=1\r\n", true},
      {k_section + k_other + "=0\r\n", true},              // key missing: the default "1"
      {"[" + k_other + "]\r\n" + k_key + "=0\r\n", true},  // section missing
      {k_section + k_key + "=0\r\n", false},
      {k_section + k_key + "=01\r\n", false},
      {k_section + k_key + "=true\r\n", false},
      {k_section + k_key + "=\r\n", false},
      {k_section + k_key + "=2\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fake_ui_reset();
    dir_.write(k_settings_ini, c.file);
    on_window_created();
    const FakeUi ui = fake_ui_state();
    EXPECT_EQ(ui.checked[static_cast<int>(MenuItem::feed)], c.on);
    EXPECT_EQ(ui.periods, c.on ? std::vector<std::int32_t>{1000} : std::vector<std::int32_t>{});
    EXPECT_EQ(dir_.read(k_settings_ini), c.file);  // reading never writes
  }
}

TEST_F(TrayHandlers, OnlyTheRightButtonPopsUpTheMenu) {
  const std::pair<std::int32_t, int> cases[] = {{1, 0}, {2, 0}, {3, 1}, {0, 0}, {4, 0}};
  for (const auto& [code, popups] : cases) {
    SCOPED_TRACE(code);
    fake_ui_reset();
    on_tray_notification(static_cast<TrayEvent>(code));
    EXPECT_EQ(fake_ui_state().popup_calls, popups);
  }
}

TEST_F(TrayHandlers, LosingActivationHidesTheWindow) {
  on_window_deactivated();
  EXPECT_EQ(fake_ui_state().hide_calls, 1);
}

TEST_F(TrayHandlers, ToggleOffWritesZeroAndLeavesTheTimer) {
  on_window_created();
  on_feed_toggle();
  const FakeUi ui = fake_ui_state();
  EXPECT_FALSE(ui.checked[static_cast<int>(MenuItem::feed)]);
  EXPECT_EQ(ui.periods, std::vector<std::int32_t>{1000});
  EXPECT_EQ(dir_.read(k_settings_ini), k_ini_off);
}

TEST_F(TrayHandlers, ToggleOnWritesOneResetsTheStampAndArmsTheTimer) {
  dir_.write(k_settings_ini, k_ini_off);
  on_window_created();
  ASSERT_EQ(fake_ui_state().period, 0);
  g_last_update_stamp.store(1700000000);
  on_feed_toggle();
  const FakeUi ui = fake_ui_state();
  EXPECT_TRUE(ui.checked[static_cast<int>(MenuItem::feed)]);
  EXPECT_EQ(ui.periods, std::vector<std::int32_t>{1000});
  EXPECT_EQ(g_last_update_stamp.load(), 0);
  EXPECT_EQ(dir_.read(k_settings_ini), k_ini_on);
}

TEST_F(TrayHandlers, ToggleTwiceWritesZeroThenOne) {
  on_window_created();
  on_feed_toggle();
  EXPECT_EQ(dir_.read(k_settings_ini), k_ini_off);
  on_feed_toggle();
  EXPECT_EQ(dir_.read(k_settings_ini), k_ini_on);
  EXPECT_EQ(fake_ui_state().periods, (std::vector<std::int32_t>{1000, 1000}));
}

// The exit asks for the window's end and for nothing else: the settings file, the check mark,
// the icon's tooltip and the timer are the window's clean-up's business, not the command's.
TEST_F(TrayHandlers, ExitCommandDestroysTheWindowAndChangesNothingElse) {
  for (const bool feed_on : {true, false}) {
    SCOPED_TRACE(feed_on);
    fake_ui_reset();
    dir_.write(k_settings_ini, feed_on ? k_ini_on : k_ini_off);
    on_window_created();
    const FakeUi before = fake_ui_state();
    on_exit_command();
    const FakeUi after = fake_ui_state();
    EXPECT_EQ(after.destroy_calls, 1);
    EXPECT_EQ(after.periods, before.periods);
    EXPECT_EQ(after.tooltips, before.tooltips);
    EXPECT_EQ(after.checked[static_cast<int>(MenuItem::feed)], feed_on);
    EXPECT_EQ(after.balloons.size(), 0u);
    EXPECT_EQ(after.calls_without_window, 0);
    EXPECT_EQ(dir_.read(k_settings_ini), feed_on ? k_ini_on : k_ini_off);
  }
}

// The update command talks to the catalogue server; point it at a port where nothing
// listens, so that the update fails at once and only the balloon tips remain to be seen.
class UpdateCommand : public TrayHandlers {
 protected:
  void SetUp() override {
    TrayHandlers::SetUp();
    saved_ = settings_current();
    Settings s = saved_;
    s.catalogue_server_address = "127.0.0.1:9";
    settings_set_current(s);
  }
  void TearDown() override { settings_set_current(saved_); }
  // A catalogue of two industry lines and a concept line, the update's server.
  static void serve_two_industries(LoopbackServer& server) {
    LoopbackResponse catalogue;
    catalogue.body =  // [行业] 银行 证券 [概念] 券商
        "[\xd0\xd0\xd2\xb5]\r\n\xd2\xf8\xd0\xd0=SH600000\r\n\xd6\xa4\xc8\xaf=SH600030\r\n"
        "[\xb8\xc5\xc4\xee]\r\n\xc8\xaf\xc9\xcc=SH600030\r\n";
    server.set(k_catalogue_path, catalogue);
    Settings s = settings_current();
    s.catalogue_server_address = server.address();
    settings_set_current(s);
  }
  Settings saved_;
};

TEST_F(UpdateCommand, ShowsABalloonBeforeAndAfterBesideThePointer) {
  const MousePosition p = mouse_position();
  on_update_command();
  const FakeUi ui = fake_ui_state();
  ASSERT_EQ(ui.balloons.size(), 2u);
  EXPECT_EQ(ui.balloons[0].text, k_updating);
  EXPECT_EQ(ui.balloons[1].text, k_done);
  for (const FakeUi::Balloon& b : ui.balloons) {
    EXPECT_EQ(b.x, p.x + 20);
    EXPECT_EQ(b.y, p.y);
    EXPECT_EQ(b.icon_index, -1);
    EXPECT_TRUE(b.auto_close);
  }
}

// An update that fails as memory runs out is an update whose lists failed: the command
// still ends with its second tip.
TEST_F(UpdateCommand, FailedUpdateStillEndsWithTheSecondBalloon) {
  fault_arm(FaultPoint::catalogue_text);
  EXPECT_NO_THROW(on_update_command());
  EXPECT_EQ(fault_thrown(), 1);
  fault_disarm_all();
  const FakeUi ui = fake_ui_state();
  ASSERT_EQ(ui.balloons.size(), 2u);
  EXPECT_EQ(ui.balloons[1].text, k_done);
}

TEST_F(UpdateCommand, ExitDuringTheUpdateLeavesOutTheSecondBalloon) {
  fake_ui_set_balloon_hook(&on_exit_command);  // the exit command runs inside the update
  on_update_command();
  const FakeUi ui = fake_ui_state();
  EXPECT_EQ(ui.balloons.size(), 1u);
  EXPECT_EQ(ui.destroy_calls, 1);
  EXPECT_EQ(ui.calls_without_window, 0);
}

// The menu can be opened again while the update dispatches messages: an update command
// then is left out, and the catalogue is fetched once.
TEST_F(UpdateCommand, AnUpdateCommandDuringTheUpdateIsLeftOut) {
  LoopbackServer server;
  serve_two_industries(server);
  const auto catalogue_requests = [&server] {
    std::size_t n = 0;
    for (const RecordedRequest& r : server.requests())
      if (r.request_line.find(k_catalogue_path) != std::string::npos) ++n;
    return n;
  };
  static int nested_calls;
  nested_calls = 0;
  fake_ui_set_balloon_hook([] {
    if (nested_calls++ == 0) on_update_command();
  });
  on_update_command();

  EXPECT_EQ(catalogue_requests(), 1u);
  const FakeUi ui = fake_ui_state();
  ASSERT_EQ(ui.balloons.size(), 4u);  // updating, two industry lines, done
  EXPECT_EQ(ui.balloons[3].text, k_done);
  // Once it has ended, the next update command runs again.
  fake_ui_set_balloon_hook(nullptr);
  on_update_command();
  EXPECT_EQ(catalogue_requests(), 2u);
}

// A test clock that each sleep moves on at once, so that a wait for the lock passes whole.
std::int32_t g_now = 0;
std::int32_t g_slept = 0;
std::int32_t test_uptime() { return g_now; }
void test_sleep(std::int32_t ms) {
  g_now += ms;
  g_slept += ms;
}

// While another writer holds the run directory's lock past the wait, the update replaces no
// list, says in the log why each was not written, and still ends with its second tip.
TEST_F(UpdateCommand, ListsWaitForAnotherWriterAndKeepTheirFilesWhenItKeepsTheLock) {
  const char* const files[5] = {"\xd0\xd0\xd2\xb5.str", "\xb8\xc5\xc4\xee.str", "\xb5\xd8\xd3\xf2.str",
                                "\xc6\xc0\xbc\xb6.str", "\xd6\xf7\xcc\xe2.str"};  // 行业 概念 地域 评级 主题
  LoopbackServer server;
  serve_two_industries(server);
  std::string rating = "<list>", theme = "<list>";
  for (int i = 0; i < 10; ++i) {
    rating += "<line no=\"1\"><stk>SH60000" + std::to_string(i) + "</stk><dat>20130104_a</dat></line>";
    theme += "<line no=\"1\"><stk>SH60000" + std::to_string(i) + "</stk><dat col=\"7\">b</dat></line>";
  }
  LoopbackResponse r;
  r.body = rating;
  server.set(k_rating_path, r);
  r.body = theme;
  server.set(k_theme_path, r);
  dir_.make_dirs("\\userdata\\SelfData");
  for (const char* f : files) dir_.write(std::string("\\userdata\\SelfData\\") + f, "old");
  RunLock other;
  ASSERT_TRUE(other.acquire(dir_.path(), 0).ok());
  event_log_open(dir_.join("\\zuraded.log"));
  g_slept = 0;
  set_clock_hooks({test_uptime, test_sleep});
  on_update_command();
  set_clock_hooks({});
  other.release();
  EXPECT_TRUE(event_log_flush(5000));
  event_log_open("");

  EXPECT_EQ(g_slept, 600000);  // one bound for the five lists together
  const std::string log = dir_.read("\\zuraded.log");
  for (const char* f : files) {
    SCOPED_TRACE(f);
    EXPECT_EQ(dir_.read(std::string("\\userdata\\SelfData\\") + f), "old");
    EXPECT_NE(log.find(std::string("update ") + f +
                       ": not written: zuraded.lock is held by another writer of the run directory (waited 600 s)\r\n"),
              std::string::npos)
        << log;
  }
  const FakeUi ui = fake_ui_state();
  ASSERT_EQ(ui.balloons.size(), 2u);  // no industry line was taken
  EXPECT_EQ(ui.balloons[0].text, k_updating);
  EXPECT_EQ(ui.balloons[1].text, k_done);
}

TEST_F(UpdateCommand, ShowsTheUpdatingBalloonAtThePointerForEveryIndustryLine) {
  LoopbackServer server;
  serve_two_industries(server);
  fake_ui_set_pointer({300, 200});
  on_update_command();

  const FakeUi ui = fake_ui_state();
  const struct {
    std::int32_t x;
    std::string text;
  } expected[] = {{320, k_updating}, {300, k_updating}, {300, k_updating}, {320, k_done}};
  ASSERT_EQ(ui.balloons.size(), std::size(expected));
  for (std::size_t i = 0; i < ui.balloons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ui.balloons[i].x, expected[i].x);
    EXPECT_EQ(ui.balloons[i].y, 200);
    EXPECT_EQ(ui.balloons[i].text, expected[i].text);
    EXPECT_EQ(ui.balloons[i].icon_index, -1);
    EXPECT_TRUE(ui.balloons[i].auto_close);
  }
}

}  // namespace
