// Runs the zuraded command as a process and collects its exit status, stdout and stderr.
#pragma once

#include <string>
#include <vector>

#include "support/run_process.hpp"

using CliRun = ProcessRun;

inline CliRun run_cli(const std::vector<std::string>& args) { return run_process(ZR_CLI_BINARY, args); }

// Runs of spaces as one space, so that tests need not count the columns' padding.
inline std::string squeeze_spaces(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}
