// Helpers for reading requests off the wire in the HTTP tests.
#pragma once

#include <string>
#include <vector>

#include "support/loopback_server.hpp"

// Whether a header line is one that the HTTP client adds of its own accord (allowed on the
// wire beside the worker's lines): the host, the agent, connection handling, caching and
// the cookies of the store.
inline bool added_by_client(const std::string& line) {
  static const char* const names[] = {
      "host:", "user-agent:", "connection:", "cache-control:", "pragma:", "cookie:", "accept-encoding:"};
  for (const char* name : names) {
    const std::string n(name);
    if (line.size() < n.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i) {
      same = (line[i] | 0x20) == n[i];
    }
    if (same) return true;
  }
  return false;
}

// The header lines of a request without those the client added of its own accord.
inline std::vector<std::string> worker_lines(const RecordedRequest& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.header_lines) {
    if (!added_by_client(line)) out.push_back(line);
  }
  return out;
}

// The value of the first header line with that name (case ignored), or "" when none.
inline std::string header_value(const RecordedRequest& r, const std::string& name) {
  for (const std::string& line : r.header_lines) {
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = (line[i] | 0x20) == (name[i] | 0x20);
    if (!same) continue;
    std::size_t v = name.size() + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    return line.substr(v);
  }
  return "";
}
