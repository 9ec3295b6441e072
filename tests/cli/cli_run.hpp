// Runs the zuraded command and collects its exit status, stdout and stderr: in-process through
// the command library with the output captured (run_cli), or as a process where the process
// itself is under test (run_cli_process).
#pragma once

#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/console.hpp"
#include "cli/output.hpp"
#include "support/run_process.hpp"

using CliRun = ProcessRun;

inline CliRun run_cli(const std::vector<std::string>& args, ErrorStream error = ErrorStream::apart) {
  CapturedOutput output;
  output.merged = error == ErrorStream::merged;
  CliRun r;
  r.status = run_command_line(args, output);
  r.out = output.out_bytes;
  r.err = output.err_bytes;
  return r;
}

inline CliRun run_cli_process(const std::vector<std::string>& args, ErrorStream error = ErrorStream::apart) {
  return run_process(ZR_CLI_BINARY, args, error);
}

// CSV as a file gets it, without the UTF-8 byte order mark that starts it where the platform's
// spreadsheets want one (csv_bom_by_default: Windows); marked when the mark is not as it
// should be, so that a comparison fails.
inline std::string csv_text(const std::string& out) {
  const std::string mark = csv_bom_by_default() ? "\xEF\xBB\xBF" : "";
  if (out.compare(0, mark.size(), mark) != 0) return "(no byte order mark) " + out;
  return out.substr(mark.size());
}

// Runs of spaces as one space, so that tests need not count the columns' padding.
inline std::string squeeze_spaces(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}
