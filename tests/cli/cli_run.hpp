// Runs the zuraded command and collects its exit status, stdout and stderr: in-process through
// the command library with the output captured (run_cli), or as a process where the process
// itself is under test (run_cli_process).
#pragma once

#include <string>
#include <vector>

#include "cli/command.hpp"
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

// Runs of spaces as one space, so that tests need not count the columns' padding.
inline std::string squeeze_spaces(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}
