// Shared pieces of the feed tests: ranking list texts, a temporary run directory with the host
// terminal's DAYSTAT folders, and a clock that never sleeps for real.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "feed/feed_events.hpp"
#include "support/temp_dir.hpp"

namespace feed_test {

using ByteList = std::vector<std::uint8_t>;

inline std::string bytes_of(const ByteList& b) { return std::string(b.begin(), b.end()); }

// The writers' lock file at the top of a run directory: ours, not one of the data files.
inline bool is_run_lock(const std::filesystem::path& relative) {
  return relative.generic_string() == std::string(k_run_lock_file + 1);
}

// One ranking entry: count quoted fields, field 1 the code, every other field "0" unless
// given in fields (numbered from 1).
inline std::string entry(const std::string& code, const std::map<int, std::string>& fields = {},
                         int count = 31) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    if (n > 1) out += ',';
    std::string value = n == 1 ? code : "0";
    if (auto it = fields.find(n); it != fields.end()) value = it->second;
    out += '"' + value + '"';
  }
  return out;
}

// A ranking list as the server sends it: a head, then the entries as [[...],[...]].
inline std::string ranking_list(const std::vector<std::string>& entries,
                                const std::string& head = "{\"count\":1,\"data\":") {
  std::string out = head + "[[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += "],[";
    out += entries[i];
  }
  return out + "]]}";
}

// Records every sleep and every timed wait, answers uptime from a script, then from a fixed
// value. Waits last as long as asked unless time_out_waits says otherwise.
class FakeClock {
 public:
  static void install() {
    std::lock_guard<std::mutex> lock(mutex());
    state() = State{};
    set_clock_hooks({&uptime, &sleep, &wait});
  }
  // From now on every timed wait runs out at once, as if its whole time had passed; before
  // that, before_time_out runs (for example to let a request reach the server first).
  static void time_out_waits(std::function<void()> before_time_out = {}) {
    std::lock_guard<std::mutex> lock(mutex());
    state().time_out = true;
    state().before_time_out = std::move(before_time_out);
  }
  static std::vector<std::int32_t> waits() {
    std::lock_guard<std::mutex> lock(mutex());
    return state().waits;
  }
  static void uninstall() { set_clock_hooks({}); }
  // The next readings of uptime_ms, in order; after them the last one repeats.
  static void script_uptime(const std::vector<std::int32_t>& readings) {
    std::lock_guard<std::mutex> lock(mutex());
    state().readings = readings;
    state().next = 0;
  }
  static std::vector<std::int32_t> sleeps() {
    std::lock_guard<std::mutex> lock(mutex());
    return state().sleeps;
  }
  // Runs once at the first sleep (for a stop asked for while a store runs).
  static void on_first_sleep(void (*hook)()) {
    std::lock_guard<std::mutex> lock(mutex());
    state().first_sleep_hook = hook;
  }

 private:
  struct State {
    std::vector<std::int32_t> readings{1000};
    std::size_t next = 0;
    std::vector<std::int32_t> sleeps;
    void (*first_sleep_hook)() = nullptr;
    std::vector<std::int32_t> waits;
    bool time_out = false;
    std::function<void()> before_time_out;
  };
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static State& state() {
    static State s;
    return s;
  }
  static std::int32_t uptime() {
    std::lock_guard<std::mutex> lock(mutex());
    State& s = state();
    if (s.next < s.readings.size()) return s.readings[s.next++];
    return s.readings.empty() ? 0 : s.readings.back();
  }
  static std::int32_t wait(std::int32_t ms) {
    std::function<void()> before;
    {
      std::lock_guard<std::mutex> lock(mutex());
      state().waits.push_back(ms);
      if (!state().time_out) return ms;
      before = state().before_time_out;
    }
    if (before) before();
    return -1;
  }
  static void sleep(std::int32_t ms) {
    void (*hook)() = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex());
      state().sleeps.push_back(ms);
      hook = state().first_sleep_hook;
      state().first_sleep_hook = nullptr;
    }
    if (hook != nullptr) hook();
  }
};

// What the feed told its runner: every tooltip's update time, every progress step, every
// wait for the run directory's lock. A stop
// is asked for once stop_after_progress steps have been reported (never when negative).
class RecordingFeedEvents : public FeedEvents {
 public:
  struct Step {
    ListKind list_kind;
    int done, total;
    bool operator==(const Step&) const = default;
  };
  void tooltip(const Text& update_time) override { tooltips.push_back(update_time); }
  void progress(ListKind list_kind, int done, int total) override {
    steps.push_back({list_kind, done, total});
  }
  void waiting(ListKind, const Text& lock_path, std::int32_t) override { waits.push_back(lock_path); }
  bool stop_requested() override {
    return stop_after_progress >= 0 && static_cast<int>(steps.size()) >= stop_after_progress;
  }
  std::vector<Text> tooltips;
  std::vector<Step> steps;
  std::vector<Text> waits;  // the lock file waited for, once per wait
  int stop_after_progress = -1;
};

// A run directory with data\SH\DAYSTAT, data\SZ\DAYSTAT and data\B$\DAYSTAT, a feed
// configuration for it with a pause of 30 ms after each entry, recording events and the fake
// clock.
class RunDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* market : {"SH", "SZ", "B$"})
      dir_.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
    config_.run_dir = dir_.path();
    config_.entry_pause_ms = 30;
    FakeClock::install();
  }
  void TearDown() override { FakeClock::uninstall(); }
  TempDir dir_;
  FeedConfig config_;
  RecordingFeedEvents events_;
};

}  // namespace feed_test
