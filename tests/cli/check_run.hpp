// What the tests of `zuraded check` share: a run directory laid out in order, the command run
// on it, and a line of its output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "support/temp_dir.hpp"

inline const char* const k_folders[] = {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT", "\\data\\B$\\DAYSTAT",
                                 "\\userdata\\SelfData"};
inline constexpr std::size_t k_module_size = 10380800;

// A run directory where everything is in order: the four folders and the browser module.
inline void lay_out(const TempDir& run) {
  for (const char* folder : k_folders) run.make_dirs(folder);
  run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
}

inline CliRun check(const TempDir& run, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"check", "--run-dir", run.path()};
  args.insert(args.end(), more.begin(), more.end());
  return run_cli(args);
}

// The line of the output that starts with the given text, after its indentation.
inline std::string line_of(const std::string& out, const std::string& start) {
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && line.compare(text, start.size(), start) == 0)
      return squeeze_spaces(line.substr(text));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}
