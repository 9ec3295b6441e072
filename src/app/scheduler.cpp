// The fetch scheduler: at each tick of the fetch timer, decides whether a fetch cycle starts
// now on a thread of its own. At most one cycle runs at a time (the busy flag).
#include "app/scheduler.hpp"

#include "app/activity_log.hpp"
#include "app/host_check.hpp"
#include "app/product_texts.hpp"
#include "app/settings.hpp"
#include "app/status_file.hpp"
#include "app/ui.hpp"
#include "base/contain.hpp"
#include "base/fault.hpp"
#include "base/system.hpp"
#include "base/threads.hpp"
#include "feed/cycle.hpp"

std::atomic<std::int32_t> g_busy_flag{0};

namespace {

// Periods above this are the slow paces of the feed, at which the host check runs again.
constexpr std::int32_t k_recheck_above_ms = 239999;

std::atomic<CycleRoutine> g_routine{nullptr};
std::atomic<bool (*)(CycleRoutine)> g_starter{nullptr};

// The fetch cycle's events in the plug-in: the tooltip on the tray icon. The store's
// progress has no place on the tray, and nothing asks the cycle to stop.
class TrayFeedEvents : public FeedEvents {
 public:
  void tooltip(const Text& update_time) override { tray_icon_set(true, feed_tooltip(update_time)); }
};

// A start that fails in any way, memory running out included, counts as no thread.
bool start_cycle_thread() {
  bool started = false;
  contained([&] {
    const CycleRoutine routine = g_routine.load();
    if (routine == nullptr) return;
    fault_point(FaultPoint::cycle_thread_start);
    bool (*starter)(CycleRoutine) = g_starter.load();
    started = starter != nullptr ? starter(routine) : thread_start(routine);
  });
  return started;
}

}  // namespace

void scheduler_set_cycle_routine(CycleRoutine routine) { g_routine.store(routine); }

void scheduler_set_thread_starter(bool (*starter)(CycleRoutine)) { g_starter.store(starter); }

void on_timer_tick() {
  if (menu_item_checked(MenuItem::feed) == 0) {
    timer_set_period(0);
    return;
  }
  if (timer_get_period() == k_start_period_ms) timer_set_period(k_retry_period_ms);
  if (timer_get_period() > k_recheck_above_ms) {
    const HostCheckReport host = host_check_report(run_directory());
    if (!host.passed) {
      timer_set_period(0);
      menu_item_set_checked(MenuItem::feed, false);
      log_feed_stopped_by_host_check(host);
      return;
    }
  }
  if (g_busy_flag.load() == 1) return;
  g_busy_flag.store(1);
  timer_set_period(0);
  if (!start_cycle_thread()) {
    // No cycle will end and clear the flag: retry in a minute instead of stopping for good.
    timer_set_period(k_retry_period_ms);
    g_busy_flag.store(0);
  }
}

void scheduled_fetch_cycle() {
  // The cycle contains its own failures; a cycle that could not even begin (its settings not
  // copied) is retried in a minute, as a cycle whose thread did not start.
  std::int32_t next_period_ms = k_retry_period_ms;
  contained([&] {
    const Settings settings = settings_current();
    const FeedConfig config{run_directory(), settings.feed_server_address, settings.entry_pause_ms,
                            settings.feed_proxy};
    TrayFeedEvents events;
    log_cycle_start();
    const CycleReport report = fetch_cycle(config, events);
    next_period_ms = report.next_period_ms;
    log_cycle_report(report, config.server);    // queued only: the log never holds the cycle up
    status_file_cycle(config.run_dir, report);  // its failure is left be
  });
  end_fetch_cycle(next_period_ms);
}

void end_fetch_cycle(std::int32_t next_period_ms) {
  // Whatever happens to the period, the flag is cleared: a cycle that stays busy for good
  // would stop the feed.
  contained([&] { timer_set_period(next_period_ms); });
  g_busy_flag.store(0);
}
