// The zuraded command: one function per subcommand, each taking the arguments after its
// name and returning the exit status (0 success, 1 failure, 2 bad usage).
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

int cmd_check(const Args& args);
int cmd_feed(const Args& args);
int cmd_blocks(const Args& args);
int cmd_daystat(const Args& args);
int cmd_blocklist(const Args& args);

// Prints "zuraded: <message>" and the hint to run --help to stderr; returns 2.
int usage_error(const std::string& message);
// GBK bytes as UTF-8 for the console (kept as they are where they are not valid GBK).
std::string gbk_to_utf8(const std::string& gbk);
// A directory argument as a run directory (no trailing separator).
std::string normalise_run_dir(const std::string& dir);
