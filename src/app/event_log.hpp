// The opt-in log. With `[log] file=NAME` in zuraded.ini (a name relative to the run
// directory, or a full path; off when absent or empty) the plug-in and the command-line tool
// append one line per event: the local time, then the event with its figures, ending in
// CR LF. A file reaches 1 MiB at most: the batch of lines that would take it past that size
// first renames it to NAME.1 (the one before that is dropped) and starts a new one.
//
// Writing never blocks, slows or fails its caller: a line goes into a bounded queue in
// memory, and a thread of its own appends the queue to the file. A line that finds the queue
// full, and every error of the file, is dropped (the next batch written begins with a line
// that says how many were). Several processes may write one log: each batch is appended, or
// the file rotated, under a lock of the file, so that none is lost between them.
//
// A line holds no control byte: text from outside (a server's update time, a file name, a
// setting as written) goes in through printable_text (base/printable.hpp), and whatever
// control byte is left in a line is escaped before it is queued.
#pragma once

#include <cstdint>
#include <string>

#include "base/messages.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

inline constexpr std::int64_t k_event_log_rotate_bytes = 1 << 20;
inline constexpr char k_event_log_old_suffix[] = ".1";

// The log's path (the core's form) from the setting's value: empty (off) for an empty one. A
// name is relative to the run directory; so is a drive-relative one on the run directory's
// drive ("Z:x"), and a rooted one ("\x") is on the run directory's drive or share.
Text event_log_path(const Text& run_dir, const Text& setting);

// Where a log may not go: onto a device, onto our settings and lock files, among the files
// the plug-in writes for the host, onto a file with another name besides, or onto anything
// that is not a plain file.
enum class LogRefusal { none, device, own_file, data_folder, directory, link, hard_link, not_a_file };
struct EventLogTarget {
  Text path;  // the log's path; empty when off or refused
  LogRefusal refusal = LogRefusal::none;
  Text what;  // the device, file or folder at issue, as named
};
// The log's path from the setting (made whole as the system makes it before it opens it), or
// why it is refused. Names are compared as Windows compares them: either slash, any case of
// A-Z, "." and ".." resolved, dots and spaces at the end of a name dropped; then files by
// their identity, so that no other name of a file (a hard link, a short name, the real path
// of a linked run directory) gets past the rule.
EventLogTarget event_log_target(const Text& run_dir, const Text& setting);
// Why the target is refused, in a few words (UTF-8, in the language in force): "names the
// device COM1, not a file". Empty when it is not.
std::string event_log_refusal_text(const EventLogTarget& target);

// Sets the file lines go to; an empty path switches the log off. Lines already queued go to
// the file that was set when they were queued.
void event_log_open(const Text& path);
bool event_log_enabled();
// Queues one line (GBK text, no line end); does nothing while the log is off. The line is
// written after the local time "YYYY-MM-DD hh:mm:ss.mmm" and a space, whatever its language.
void event_log_line(const std::string& text);
// Waits at most wait_ms for the queue to reach the file: the command-line tool before it
// ends, and tests. True when nothing is left.
bool event_log_flush(std::int32_t wait_ms);

// The end of a log file, for showing it: whole lines from its last bytes at most.
inline constexpr std::int64_t k_event_log_tail_bytes = 64 * 1024;
struct EventLogTail {
  std::int64_t size = 0;  // the file's length
  std::string lines;      // whole lines, from the end
  bool cut = false;       // the file holds more before them
};
// Reads the tail of a plain file only, never waiting on a pipe or a device (not_a_file).
Status event_log_read_tail(const Text& path, EventLogTail& out,
                           std::int64_t max_bytes = k_event_log_tail_bytes);

// The lines of the last fetch cycle in a log file's bytes: from its last line of a cycle's
// start ("cycle start", or its Chinese: a log may hold lines of both languages) to the end.
// Empty when there is none.
std::string event_log_last_cycle(const std::string& log);
// The event of a cycle's first line in a language, as the log writes it (GBK).
std::string event_log_cycle_start(Language language);
