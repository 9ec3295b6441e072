// The fetch cycle against the loopback server, with the clock behind the hooks so that the
// elapsed time is whatever a case needs and no pause is real.
#include "feed/cycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/run_lock.hpp"
#include "feed_fixtures.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/wine_limits.hpp"

namespace {

using namespace feed_test;

constexpr char k_block_path[] = "/ygetblockallddxpm.php";
constexpr char k_stock_path[] = "/ygetnewallddxpm.php";
constexpr char k_block_target[] = "/ygetblockallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0";
constexpr char k_stock_target[] = "/ygetnewallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0";
constexpr std::int32_t k_stamp_2013_01_04_150003 = 1357311603;

std::string block_list(const std::string& update_time, const std::vector<std::string>& entries) {
  return ranking_list(entries, "{\"updatetime\":\"" + update_time + "\",\"count\":2,\"data\":");
}
std::string stock_list(const std::vector<std::string>& entries) {
  return ranking_list(entries, "{\"nowdate\":\"2013-01-04\",\"data\":");
}

LoopbackResponse answer(const std::string& body) { return loopback_answer(body, {"Content-Type: text/html; charset=gb2312"}); }

std::vector<std::string> targets(const LoopbackServer& server) {
  std::vector<std::string> out;
  for (const RecordedRequest& r : server.requests()) out.push_back(r.request_line);
  return out;
}

class FetchCycle : public RunDirTest {
 protected:
  void SetUp() override {
    RunDirTest::SetUp();
    config_.server = server_.address();
    config_.entry_pause_ms = 0;
    g_last_update_stamp = 0;
    g_stale_flag = 0;
    g_speed_class = 0;
    // t0 and t1 of the first download: 250 ms apart.
    FakeClock::script_uptime({10000, 10250});
  }
  CycleReport cycle() { return fetch_cycle(config_, events_); }
  LoopbackServer server_;
};

TEST_F(FetchCycle, NewDataStoresBothListsWithTheSameDayNumber) {
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001"), entry("880301")})));
  server_.set(k_stock_path, answer(stock_list({entry("600000"), entry("000002")})));
  const CycleReport r = cycle();

  const std::string header = std::string("\xAA\x01\x89\xFF\x5D\x3D", 6);
  for (const char* file : {"\\data\\SH\\DAYSTAT\\000001.DAT", "\\data\\B$\\DAYSTAT\\880301.DAT",
                           "\\data\\SH\\DAYSTAT\\600000.DAT", "\\data\\SZ\\DAYSTAT\\000002.DAT"}) {
    SCOPED_TRACE(file);
    const std::string bytes = dir_.read(file);
    ASSERT_EQ(bytes.size(), 34u);
    EXPECT_EQ(bytes.substr(0, 8), header + "\x5D\x3D");
  }
  EXPECT_EQ(targets(server_), (std::vector<std::string>{std::string("GET ") + k_block_target + " HTTP/1.1",
                                                        std::string("GET ") + k_stock_target + " HTTP/1.1"}));
  EXPECT_EQ(events_.tooltips, std::vector<Text>{"2013-01-04 15:00:03"});
  EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
  EXPECT_EQ(g_stale_flag, 0);
  EXPECT_EQ(g_speed_class, 1);
  EXPECT_EQ(r.next_period_ms, 120000);
  // The entry pauses (0 here) and one second between the block list's store and the stock
  // list's download.
  EXPECT_EQ(FakeClock::sleeps(), (std::vector<std::int32_t>{0, 0, 1000, 0, 0}));
  EXPECT_EQ(r.elapsed_ms, 250);
  EXPECT_TRUE(r.new_data);
  EXPECT_EQ(r.block_store.written, 2);
  EXPECT_EQ(r.stock_store.written, 2);
}

// With a proxy, both downloads go to it as absolute-URI requests for the feed server, whose
// name only the proxy needs to know; the lists it answers are stored as any others. (Wine's
// client names the default port in the URI, curl does not: the proxy takes both.)
TEST_F(FetchCycle, ThroughAProxyBothListsAreAskedOfItAndStored) {
  LoopbackServer proxy;
  const std::string feed = "http://zuraded-feed.invalid";
  for (const std::string& server : {feed, feed + ":80"}) {
    proxy.set(server + k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
    proxy.set(server + k_stock_path, answer(stock_list({entry("600000")})));
  }
  config_.server = "zuraded-feed.invalid";
  config_.proxy = proxy.address();
  const CycleReport r = cycle();

  std::vector<std::string> asked = targets(proxy);
  for (std::string& line : asked) {
    const std::size_t port = line.find(".invalid:80/");
    if (port != std::string::npos) line.erase(port + 8, 3);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"GET " + feed + k_block_target + " HTTP/1.1",
                                             "GET " + feed + k_stock_target + " HTTP/1.1"}));
  for (const RecordedRequest& q : proxy.requests()) {
    EXPECT_NE(std::find(q.header_lines.begin(), q.header_lines.end(), "Host: zuraded-feed.invalid"),
              q.header_lines.end());
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(r.new_data);
  EXPECT_EQ(r.block_store.written, 1);
  EXPECT_EQ(r.stock_store.written, 1);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\000001.DAT").size(), 34u);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\600000.DAT").size(), 34u);
}

TEST_F(FetchCycle, SameUpdateTimeAgainStoresNothingAndSkipsTheStockList) {
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
  server_.set(k_stock_path, answer(stock_list({entry("600000")})));
  g_last_update_stamp = k_stamp_2013_01_04_150003;
  FakeClock::script_uptime({10000, 10450});
  const CycleReport r = cycle();

  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
  EXPECT_EQ(targets(server_), std::vector<std::string>{std::string("GET ") + k_block_target + " HTTP/1.1"});
  EXPECT_EQ(g_stale_flag, 1);
  EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
  EXPECT_EQ(r.next_period_ms, 360000);
  EXPECT_TRUE(FakeClock::sleeps().empty());
  EXPECT_TRUE(r.usable_update_time);
  EXPECT_FALSE(r.new_data);
}

TEST_F(FetchCycle, OlderUpdateTimeDoesNotLowerTheLastStamp) {
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:02", {entry("000001")})));
  g_last_update_stamp = k_stamp_2013_01_04_150003;
  cycle();
  EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
  EXPECT_EQ(g_stale_flag, 1);
  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
}

TEST_F(FetchCycle, MarkerTwiceUsesTheLastOccurrence) {
  const std::string list = "{\"updatetime\":\"2012-06-30 09:30:00\",\"x\":" +
                           block_list("2013-01-04 15:00:03", {entry("000001")}) + "}";
  server_.set(k_block_path, answer(list));
  server_.set(k_stock_path, answer(stock_list({})));
  cycle();
  EXPECT_EQ(events_.tooltips, std::vector<Text>{"2013-01-04 15:00:03"});
  EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\000001.DAT").substr(4, 2), "\x5D\x3D");
}

TEST_F(FetchCycle, StockListBeginningWithNowdateIsNotStored) {
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
  server_.set(k_stock_path, answer(ranking_list({entry("600000")}, "nowdate\":\"2013-01-04\",\"data\":")));
  const CycleReport r = cycle();
  EXPECT_TRUE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\600000.DAT"));
  EXPECT_EQ(targets(server_).size(), 2u);
  EXPECT_TRUE(r.stock_list_downloaded);
  EXPECT_FALSE(r.stock_list_stored);
  EXPECT_EQ(g_stale_flag, 0);
  EXPECT_EQ(r.next_period_ms, 120000);
}

TEST_F(FetchCycle, StockListWithoutNowdateIsNotStored) {
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
  server_.set(k_stock_path, answer(ranking_list({entry("600000")})));
  cycle();
  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\600000.DAT"));
}

// The block list does not come: the server closes at once, or it never answers and the
// exchange's wait of 90 seconds runs out (the wait hook lets it run out at once; the clock
// says that 90 s have passed).
TEST_F(FetchCycle, NoAnswerGivesAnEmptyUpdateTimeAndStoresNothing) {
  LoopbackResponse closed;
  closed.mode = LoopbackResponse::Mode::close_at_once;
  LoopbackResponse silent;
  silent.mode = LoopbackResponse::Mode::never_answer;
  silent.hold_ms = 10000;  // the server's destructor ends the hold
  const struct {
    const char* what;
    LoopbackResponse block_list;
    std::int32_t stale_before;
    ExchangeFailure failure;
  } cases[] = {{"closed at once", closed, 0, ExchangeFailure::connect},
               {"closed at once, stale", closed, 1, ExchangeFailure::connect},
               {"time-out", silent, 0, ExchangeFailure::time_out},
               {"time-out, stale", silent, 1, ExchangeFailure::time_out}};
  // A time-out comes once the request has reached the server.
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t seen = 0;
  server_.on_request([&](const RecordedRequest&) {
    std::lock_guard<std::mutex> lock(mutex);
    ++seen;
    cv.notify_all();
  });
  std::size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.set(k_block_path, c.block_list);
    events_ = RecordingFeedEvents{};
    FakeClock::install();
    if (c.block_list.mode == LoopbackResponse::Mode::never_answer) {
      FakeClock::time_out_waits([&, expected = requests + 1] {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return seen >= expected; });
      });
    }
    g_stale_flag = c.stale_before;
    g_last_update_stamp = 0;
    FakeClock::script_uptime({5000, 95000});
    const CycleReport r = cycle();
    EXPECT_EQ(events_.tooltips, std::vector<Text>{""});
    EXPECT_EQ(g_speed_class, 3);
    EXPECT_EQ(g_stale_flag, c.stale_before);
    EXPECT_EQ(r.next_period_ms, c.stale_before ? 480000 : 360000);
    EXPECT_EQ(g_last_update_stamp, 0);
    EXPECT_FALSE(r.block_ranking_downloaded);
    EXPECT_EQ(r.block_ranking_failure, c.failure);
    EXPECT_EQ(FakeClock::waits(), std::vector<std::int32_t>{90000});  // the exchange's own default
    EXPECT_EQ(targets(server_).size(), ++requests);                   // only the block list
  }
  server_.on_request(nullptr);
  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
}

// An update time that is not a real date and time of the lists' form stores nothing and
// leaves the stale flag and the last stamp as they were, however much of a date it holds.
TEST_F(FetchCycle, UpdateTimeThatIsNoRealDateAndTimeIsNotUsed) {
  const char* const update_times[] = {
      "20130104150003",       // no dashes
      "",                     // empty
      "x-y",                  // a dash and nothing else of a date
      "2026-13-01 15:00:03",  // month 13
      "2026-02-30 15:00:03",  // a day the month does not have
      "2026-12-22 24:00:00",  // hour 24
      "2026-12-22 15:00",     // no seconds
  };
  std::vector<std::string> lists;
  for (const char* t : update_times) lists.push_back(block_list(t, {entry("000001"), entry("880301")}));
  lists.push_back("{\"update\":\"2013-01-04 15:00:03\"}");  // no marker
  for (const std::int32_t stale_before : {0, 1}) {
    for (const std::string& list : lists) {
      SCOPED_TRACE(list);
      server_.set(k_block_path, answer(list));
      g_stale_flag = stale_before;
      g_last_update_stamp = 0;
      const CycleReport r = cycle();
      EXPECT_FALSE(r.usable_update_time);
      EXPECT_FALSE(r.new_data);
      EXPECT_EQ(g_stale_flag, stale_before);
      EXPECT_EQ(g_last_update_stamp, 0);
    }
  }
  EXPECT_EQ(targets(server_).size(), 2 * lists.size());  // never the stock list
  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
  EXPECT_FALSE(dir_.exists("\\data\\B$\\DAYSTAT\\880301.DAT"));
}

// Stamps past 2038-01-19 03:14:07 count on: each later update time is newer than the one
// before, and an older one is not.
TEST_F(FetchCycle, UpdateTimesPast2038AreStillNewer) {
  const struct {
    const char* update_time;
    bool new_data;
    std::int64_t stamp_after;
  } steps[] = {
      {"2038-01-19 03:14:07", true, 2147483647},  {"2038-01-19 03:14:08", true, 2147483648},
      {"2038-01-19 03:14:08", false, 2147483648}, {"2106-02-07 06:28:16", true, 4294967296},
      {"2106-02-07 06:28:15", false, 4294967296}, {"2149-06-06 23:59:59", true, 5662310399},
  };
  server_.set(k_stock_path, answer(stock_list({})));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.update_time);
    server_.set(k_block_path, answer(block_list(step.update_time, {entry("880301")})));
    const CycleReport r = cycle();
    EXPECT_TRUE(r.usable_update_time);
    EXPECT_EQ(r.new_data, step.new_data);
    EXPECT_EQ(g_stale_flag, step.new_data ? 0 : 1);
    EXPECT_EQ(g_last_update_stamp, step.stamp_after);
  }
  // Days 24855, 49710 and 65535 (the last of two bytes): one record each, the header on the last.
  const std::string bytes = dir_.read("\\data\\B$\\DAYSTAT\\880301.DAT");
  ASSERT_EQ(bytes.size(), 6u + 3 * 28);
  EXPECT_EQ(bytes.substr(4, 2), "\xFF\xFF");
  EXPECT_EQ(bytes.substr(6, 2), "\x17\x61");
  EXPECT_EQ(bytes.substr(6 + 28, 2), "\x2E\xC2");
  EXPECT_EQ(bytes.substr(6 + 56, 2), "\xFF\xFF");
}

// The first usable update time since start is compared with no stamp at all: the report says
// so, whatever the list's time.
TEST_F(FetchCycle, FirstListSinceStartIsComparedWithNoStamp) {
  server_.set(k_stock_path, answer(stock_list({})));
  server_.set(k_block_path, answer(block_list("1970-01-01 00:00:00", {entry("880301")})));
  const CycleReport earliest = cycle();
  EXPECT_TRUE(earliest.usable_update_time);
  EXPECT_FALSE(earliest.new_data);  // not after the stamp of none
  EXPECT_EQ(earliest.last_stamp, 0);

  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("880301")})));
  const CycleReport first = cycle();
  EXPECT_TRUE(first.new_data);
  EXPECT_EQ(first.last_stamp, 0);
  const CycleReport again = cycle();
  EXPECT_FALSE(again.new_data);
  EXPECT_EQ(again.last_stamp, k_stamp_2013_01_04_150003);
}

struct PeriodCase {
  std::int32_t t0, t1;
  std::int32_t stale_flag;
  std::int32_t speed_class;
  std::int32_t period;
};

TEST_F(FetchCycle, SpeedClassAndStaleFlagSetTheNextPeriod) {
  const PeriodCase cases[] = {
      {1000, 1000, 0, 1, 120000},
      {1000, 1299, 0, 1, 120000},
      {1000, 1299, 1, 1, 240000},
      {1000, 1300, 0, 2, 240000},
      {1000, 1599, 1, 2, 360000},
      {1000, 1600, 0, 3, 360000},
      {1000, 91000, 1, 3, 480000},
      {-700, -100, 0, 3, 360000},
      {-100, 150, 0, 1, 120000},
      // The counter passes from the largest positive value into the negative range: the
      // difference of the signed readings is negative and counts as fast.
      {INT_MAX - 100, INT_MIN + 1000, 1, 1, 240000},
  };
  // A list without an update time leaves the stale flag as it was.
  server_.set(k_block_path, answer("{\"data\":[[]]}"));
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.t0) + " -> " + std::to_string(c.t1));
    g_stale_flag = c.stale_flag;
    FakeClock::script_uptime({c.t0, c.t1});
    const CycleReport r = cycle();
    EXPECT_EQ(g_speed_class, c.speed_class);
    EXPECT_EQ(r.next_period_ms, c.period);
  }
}

TEST_F(FetchCycle, StopAskedForWhileTheBlockListIsStoredSkipsTheStockList) {
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001"), entry("880301")})));
  server_.set(k_stock_path, answer(stock_list({entry("600000")})));
  events_.stop_after_progress = 1;
  const CycleReport r = cycle();
  EXPECT_TRUE(r.block_store.interrupted);
  EXPECT_EQ(r.block_store.written, 1);
  EXPECT_FALSE(r.stock_list_downloaded);
  EXPECT_EQ(targets(server_).size(), 1u);
  EXPECT_EQ(r.next_period_ms, 120000);
}

// A step that fails (memory running out while a downloaded list becomes a text) ends the
// cycle as a failed download of that list: its period given, and the last update stamp
// where it was before the cycle, so that the next cycle stores both lists.
TEST_F(FetchCycle, FailedStepEndsTheCycleAsAFailedDownload) {
  struct FailCase {
    const char* name;
    int failing_list;          // the pass of the fault point: 1 block list, 2 stock list
    std::int32_t stale_after;  // the stale flag as the cycle left it (1 before)
    std::int32_t period;
    int block_entries_written;
  };
  const FailCase cases[] = {
      {"the block list", 1, 1, 240000, 0},
      {"the stock list", 2, 0, 120000, 1},
  };
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
  server_.set(k_stock_path, answer(stock_list({entry("600000")})));
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    events_ = RecordingFeedEvents{};
    g_last_update_stamp = 0;
    g_stale_flag = 1;
    FakeClock::script_uptime({10000, 10250});
    fault_disarm_all();
    fault_arm(FaultPoint::list_text, c.failing_list);
    CycleReport r;
    EXPECT_NO_THROW(r = cycle());
    EXPECT_EQ(fault_thrown(), 1);
    EXPECT_EQ(r.failure, "out of memory");
    EXPECT_EQ(g_speed_class, 1);
    EXPECT_EQ(g_stale_flag, c.stale_after);
    EXPECT_EQ(r.next_period_ms, c.period);
    EXPECT_EQ(g_last_update_stamp, 0);
    EXPECT_EQ(r.block_store.written, c.block_entries_written);
    EXPECT_FALSE(r.stock_list_stored);

    const CycleReport next = cycle();
    EXPECT_TRUE(next.failure.empty());
    EXPECT_EQ(next.block_store.written, 1);
    EXPECT_EQ(next.stock_store.written, 1);
    EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
  }
  fault_disarm_all();
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\600000.DAT").size(), 34u);
}

TEST_F(FetchCycle, DayNumberAndStampOfTheUpdateTime) {
  // 2026-12-22 is day 20809 (49 51); the stamp has no time-zone conversion.
  server_.set(k_block_path, answer(block_list("2026-12-22 15:00:03", {entry("399001")})));
  server_.set(k_stock_path, answer(stock_list({})));
  cycle();
  EXPECT_EQ(g_last_update_stamp, 1797951603);
  EXPECT_EQ(dir_.read("\\data\\SZ\\DAYSTAT\\399001.DAT").substr(4, 4), "\x49\x51\x49\x51");
}

// A day whose lists did not both reach the disk is fetched again: the stamp goes back to
// its value before the cycle, the stale flag stays 0, and the next cycle stores both.
TEST_F(FetchCycle, ListNotStoredIsFetchedAgainByTheNextCycle) {
  LoopbackResponse no_answer;
  no_answer.mode = LoopbackResponse::Mode::close_at_once;
  const LoopbackResponse good_stock = answer(stock_list({entry("600000")}));
  // Its first half holds the entry of 600000 whole.
  LoopbackResponse cut_stock = answer(stock_list({entry("600000"), entry("600001"), entry("600002")}));
  cut_stock.mode = LoopbackResponse::Mode::close_mid_body;
  const struct {
    const char* name;
    LoopbackResponse stock;
    bool other_writer;  // another writer holds the run directory through the first cycle
  } cases[] = {
      {"stock list without an answer", no_answer, false},
      {"stock list cut short", cut_stock, false},
      {"stock list without nowdate", answer(ranking_list({entry("600000")})), false},
      {"stock list beginning with nowdate", answer(ranking_list({entry("600000")}, "nowdate\":\"x\",\"d\":")),
       false},
      {"neither list could be written", good_stock, true},
  };
  const Text block_file = "\\data\\SH\\DAYSTAT\\000001.DAT";
  const Text stock_file = "\\data\\SH\\DAYSTAT\\600000.DAT";
  constexpr std::int32_t k_earlier_stamp = 1357290000;  // an update time of the same morning
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(std::filesystem::path(dir_.join(block_file)));
    std::filesystem::remove(std::filesystem::path(dir_.join(stock_file)));
    server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
    server_.set(k_stock_path, c.stock);
    g_last_update_stamp = k_earlier_stamp;
    g_stale_flag = 0;
    const std::size_t asked_before = targets(server_).size();

    auto other = std::make_unique<RunLock>();
    if (c.other_writer) {
      ASSERT_TRUE(other->acquire(dir_.path(), 0).ok());
    }
    const CycleReport first = cycle();
    other.reset();
    EXPECT_TRUE(first.new_data);
    EXPECT_TRUE(first.stamp_restored);
    EXPECT_EQ(g_last_update_stamp, k_earlier_stamp);
    EXPECT_EQ(g_stale_flag, 0);
    EXPECT_FALSE(dir_.exists(stock_file));
    EXPECT_EQ(dir_.exists(block_file), !c.other_writer);
    const std::string block_bytes = dir_.read(block_file);

    server_.set(k_stock_path, good_stock);
    const CycleReport second = cycle();
    EXPECT_TRUE(second.new_data);
    EXPECT_FALSE(second.stamp_restored);
    EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
    EXPECT_EQ(g_stale_flag, 0);
    EXPECT_EQ(dir_.read(stock_file).size(), 34u);
    // The block list's record of the same day is written again with the same bytes.
    EXPECT_EQ(dir_.read(block_file).size(), 34u);
    if (!c.other_writer) {
      EXPECT_EQ(dir_.read(block_file), block_bytes);
    }

    // From then on the update time is old news.
    const CycleReport third = cycle();
    EXPECT_FALSE(third.new_data);
    EXPECT_EQ(g_stale_flag, 1);
    EXPECT_EQ(targets(server_).size() - asked_before, 5u);  // block, stock, block, stock, block
  }
}

// A block list cut short (short of its Content-Length, or chunked without its last chunk) is
// a failed download: nothing of it is stored, the last update stamp stays, and the next cycle
// takes the whole list as new.
TEST_F(FetchCycle, BlockListCutShortStoresNothingAndKeepsTheStamp) {
  const std::string list =
      block_list("2013-01-04 15:00:03", {entry("000001"), entry("000002"), entry("000003")});
  server_.set(k_stock_path, answer(stock_list({entry("600000")})));
  constexpr std::int64_t k_earlier_stamp = 1357290000;
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with a length");
    if (chunked && k_chunked_cut_unseen) continue;
    LoopbackResponse cut = answer(list);
    cut.mode = LoopbackResponse::Mode::close_mid_body;
    cut.chunked = chunked;
    server_.set(k_block_path, cut);
    g_last_update_stamp = k_earlier_stamp;
    FakeClock::script_uptime({10000, 10250});
    const CycleReport first = cycle();
    EXPECT_FALSE(first.block_ranking_downloaded);
    EXPECT_EQ(first.block_ranking_failure, ExchangeFailure::cut);
    EXPECT_EQ(first.block_download.cut.received, static_cast<std::int64_t>(list.size() / 2));
    EXPECT_EQ(first.block_download.cut.announced, chunked ? -1 : static_cast<std::int64_t>(list.size()));
    EXPECT_FALSE(first.new_data);
    EXPECT_EQ(g_last_update_stamp, k_earlier_stamp);
    EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));

    server_.set(k_block_path, answer(list));
    FakeClock::script_uptime({10000, 10250});
    const CycleReport second = cycle();
    EXPECT_TRUE(second.new_data);
    EXPECT_EQ(second.block_store.written, 3);
    EXPECT_EQ(g_last_update_stamp, k_stamp_2013_01_04_150003);
    for (const char* code : {"000001", "000002", "000003", "600000"}) {
      std::filesystem::remove(
          std::filesystem::path(dir_.join(text_join({"\\data\\SH\\DAYSTAT\\", code, ".DAT"}))));
    }
  }
}

TEST_F(FetchCycle, FeedSwitchedOnDuringTheCycleKeepsItsResetStamp) {
  // The feed item sets the stamp to 0 while the stock list is on its way; a cycle that then
  // fails to store it leaves that 0 (the next cycle fetches anew either way).
  server_.set(k_block_path, answer(block_list("2013-01-04 15:00:03", {entry("000001")})));
  LoopbackResponse no_answer;
  no_answer.mode = LoopbackResponse::Mode::close_at_once;
  server_.set(k_stock_path, no_answer);
  g_last_update_stamp = 1357290000;
  FakeClock::on_first_sleep([] { g_last_update_stamp = 0; });
  const CycleReport r = cycle();
  EXPECT_FALSE(r.stamp_restored);
  EXPECT_EQ(g_last_update_stamp, 0);
}

}  // namespace
