// The plug-in's status file, zuraded.status in the run directory: what the plug-in last did,
// for a user without the log and for zuraded check. It is replaced whole at the start (the
// version, the host check's verdict and reason, what zuraded.ini holds that is refused or
// unknown), after each fetch cycle (when, what each list gave, the files written and failed,
// the next fetch) and at the end. It is written whether the log is on or off; a failure to
// write it is ignored and never touches the feed.
//
// The file is text in GBK with CR LF, one "key: value" a line. The keys and the words of the
// host check's verdict and of the state are the file's own, the same in every language; the
// other values are what a user reads, in the plug-in's language:
//   zuraded status
//   version: 0.1.0+abc
//   started: 2027-01-03 14:30:02
//   host check: passed | failed
//   host check reason: ...
//   setting: ...                 (each message about zuraded.ini, one line each)
//   state: running | stopped at start | ended
//   cycle: 2027-01-03 14:32:10   (the end of the last fetch cycle; absent before the first)
//   block list: ...
//   stock list: ...
//   files written: 80
//   files failed: 0
//   next fetch: 2027-01-03 14:36:10
//   ended: 2027-01-03 15:00:00
#pragma once

#include <string>
#include <vector>

#include "app/host_check.hpp"
#include "app/settings.hpp"
#include "feed/cycle.hpp"

inline constexpr char k_status_file[] = "\\zuraded.status";

// What the file says, as read back. Times are "YYYY-MM-DD hh:mm:ss", local.
struct PluginStatus {
  std::string version;
  std::string started;
  bool host_check_passed = false;
  std::string host_check_reason;      // GBK, as the file holds it
  std::vector<std::string> settings;  // UTF-8
  std::string state;                  // "running", "stopped at start", "ended"
  std::string cycle;                  // empty: no cycle yet
  std::string block_list, stock_list;
  long long files_written = 0, files_failed = 0;
  std::string next_fetch;
  std::string ended;
};

// The start of the plug-in: the status replaced by one of this start.
void status_file_start(const char* version, const Text& run_dir, const Settings& settings,
                       const HostCheckReport& host);
// After a fetch cycle, on the cycle's thread.
void status_file_cycle(const Text& run_dir, const CycleReport& report);
// The end: the window closed by the exit command.
void status_file_end(const Text& run_dir);

// The file's text for a status (GBK), and the status a text gives; false when the text is no
// status file of ours.
std::string status_file_text(const PluginStatus& status);
bool status_file_parse(const std::string& text, PluginStatus& status);

// "YYYY-MM-DD hh:mm:ss" of the local time now, and of ms after it.
std::string status_time_now(std::int64_t after_ms = 0);
