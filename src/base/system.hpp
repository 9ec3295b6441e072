// Services of the operating system: the tick count, sleeping, dispatching the calling
// thread's window messages, the run directory and file queries.
#pragma once

#include <cstdint>
#include <string>

#include "base/text.hpp"

std::int32_t uptime_ms();     // milliseconds since the system started; wraps
void sleep_ms(std::int32_t n);  // n < 0 counts as 0
void process_events();          // dispatch waiting messages, never wait; no-op off Win32
// Waits n ms (n < 0 counts as 0) and dispatches the calling thread's messages as they come
// meanwhile, so that a wait on the user-interface thread holds up none of its windows; off
// Win32 a sleep. False, at once, when the thread's message loop has been told to quit (a
// quit message waits for it): the caller should give up what it waits for. The clock
// hooks' sleep stands in for it in tests.
bool wait_dispatching_ms(std::int32_t n);

// The run directory: the main executable's directory without a trailing backslash.
Text run_directory();
// The run directory in the core's form (GBK); the disk adapter maps it as a whole.
void set_run_directory(const Text& dir);
// The run directory as the system spells it (a command-line argument): turned into the
// core's form here, once, and kept as it was given for the disk adapter, so that a
// backslash or an odd byte in the directory's own name stays part of that name.
void set_run_directory_from_system(const std::string& system_dir);
// Frees the run directory at clean-up; never waits (skipped while another thread reads it).
void run_directory_release();
// Full path of the process's main executable (ANSI), empty when unknown.
Text main_executable_path();
// Cuts a path at its last backslash (or slash): the directory part, empty without one.
Text directory_of(const Text& path);
// A path as the system spells it (a command-line argument, a current directory) in the
// core's form: unchanged on Win32; on POSIX its UTF-8 turned into GBK where it can be.
Text path_from_system(const std::string& system_path);

// A path is a Text with backslashes; the POSIX side maps them to slashes and stores GBK
// names under their UTF-8 form.
bool file_exists(const Text& path);       // a file or a directory
std::int64_t file_size(const Text& path);  // low 32 bits; -1 missing; 0 for a directory

// The wall clock in the system's local time, to the millisecond.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime local_time_now();

// Tests replace the clock, the sleep and the length of timed waits so that nothing waits for
// real. Passing nullptr restores the system's own.
struct ClockHooks {
  std::int32_t (*uptime_ms)() = nullptr;
  void (*sleep_ms)(std::int32_t) = nullptr;
  // Gets the milliseconds a timed wait (the exchange's) is asked to last and gives those it
  // lasts for real; a negative value times the wait out at once, whatever the thread does.
  std::int32_t (*wait_ms)(std::int32_t ms) = nullptr;
};
void set_clock_hooks(const ClockHooks& hooks);
// The milliseconds a timed wait of ms lasts: ms itself unless a test's hook says otherwise
// (negative: time out at once).
std::int32_t timed_wait_ms(std::int32_t ms);
