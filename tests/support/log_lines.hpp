// The events of a log file's bytes, one a line, without their times; a last line without its
// CR LF is kept, marked, so that a test sees it rather than loses it.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> log_events(const std::string& log) {
  std::vector<std::string> events;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      events.push_back("(no CR LF) " + log.substr(at));
      break;
    }
    events.push_back(log.substr(at + 24, end - at - 24));  // after "YYYY-MM-DD hh:mm:ss.mmm "
    at = end + 2;
  }
  return events;
}
