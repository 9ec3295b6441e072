// The fetch scheduler: the tick handler of the fetch timer, and the fetch cycle as a tick
// runs it.
#pragma once

#include <atomic>
#include <cstdint>

// The period the feed starts with when it is switched on, and the retry period.
inline constexpr std::int32_t k_start_period_ms = 1000;
inline constexpr std::int32_t k_retry_period_ms = 60000;

// 1 from the tick that starts a fetch cycle until that cycle's last act.
extern std::atomic<std::int32_t> g_busy_flag;

// The routine that a tick starts on a new thread; the plug-in sets it to the fetch cycle.
// The start function is replaceable so that tests run the routine without a thread.
using CycleRoutine = void (*)();
void scheduler_set_cycle_routine(CycleRoutine routine);
void scheduler_set_thread_starter(bool (*starter)(CycleRoutine));  // nullptr: thread_start

void on_timer_tick();

// The plug-in's cycle routine: one fetch cycle with the settings in force and the run
// directory, the tray window as its events, then end_fetch_cycle with the period it asks for.
void scheduled_fetch_cycle();
// How every cycle routine ends: the next period is set, then the busy flag is cleared as the
// very last act (a tick that sees it cleared may start the next cycle at once).
void end_fetch_cycle(std::int32_t next_period_ms);
