// The fetch scheduler: at each tick of the fetch timer, decides whether a fetch cycle starts
// now on a thread of its own. At most one cycle runs at a time (the busy flag).
#include "app/scheduler.hpp"

#include "app/host_check.hpp"
#include "app/ui.hpp"
#include "base/contain.hpp"
#include "base/fault.hpp"
#include "base/threads.hpp"

std::atomic<std::int32_t> g_busy_flag{0};

namespace {

// Periods above this are the slow paces of the feed, at which the host check runs again.
constexpr std::int32_t k_recheck_above_ms = 239999;

std::atomic<CycleRoutine> g_routine{nullptr};
std::atomic<bool (*)(CycleRoutine)> g_starter{nullptr};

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
  if (timer_get_period() > k_recheck_above_ms && !host_check()) {
    timer_set_period(0);
    menu_item_set_checked(MenuItem::feed, false);
    return;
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
