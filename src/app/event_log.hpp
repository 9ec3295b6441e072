// The opt-in log. With `[log] file=NAME` in zuraded.ini (a name relative to the run
// directory, or a full path; off when absent or empty) the plug-in and the command-line tool
// append one line per event: the local time, then the event with its figures, ending in
// CR LF. At 1 MiB the file is renamed to NAME.1 (the one before that is dropped) and a new
// one is started.
//
// Writing never blocks, slows or fails its caller: a line goes into a bounded queue in
// memory, and a thread of its own appends the queue to the file. A line that finds the queue
// full, and every error of the file, is dropped (the next line written says how many were).
#pragma once

#include <cstdint>
#include <string>

#include "base/text.hpp"

inline constexpr std::int64_t k_event_log_rotate_bytes = 1 << 20;
inline constexpr char k_event_log_old_suffix[] = ".1";

// The log's path (the core's form) from the setting's value: empty (off) for an empty one.
Text event_log_path(const Text& run_dir, const Text& setting);

// Sets the file lines go to; an empty path switches the log off. Lines already queued go to
// the file that was set when they were queued.
void event_log_open(const Text& path);
bool event_log_enabled();
// Queues one line (GBK text, no line end); does nothing while the log is off.
void event_log_line(const std::string& text);
// Waits at most wait_ms for the queue to reach the file: the command-line tool before it
// ends, and tests. True when nothing is left.
bool event_log_flush(std::int32_t wait_ms);

// The lines of the last fetch cycle in a log file's bytes: from its last "cycle start" line
// to the end. Empty when there is none.
std::string event_log_last_cycle(const std::string& log);
inline constexpr char k_event_cycle_start[] = "cycle start";
