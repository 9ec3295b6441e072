// Entry of the zuraded command.
#include <zuraded_version.h>  // written by the build (cmake/version.cmake)

#include <cstdio>
#include <exception>
#include <string>

#include "cli.hpp"

namespace {

const char k_usage[] =
    "usage: zuraded <command> [options]\n"
    "\n"
    "commands:\n"
    "  check     --run-dir DIR [--data] [--online] [--server HOST[:PORT]]\n"
    "            [--catalogue-server HOST[:PORT]]\n"
    "            check an installation: host check, folders, settings, data files, servers\n"
    "  repair    [--run-dir DIR] [--dry-run] [--wait S]\n"
    "            mend torn appends and leftovers of interrupted updates\n"
    "  feed      [--run-dir DIR] [--server HOST[:PORT]] [--once] [--pace-ms N]\n"
    "            run the money-flow feed headless\n"
    "  blocks    [--run-dir DIR] [--server HOST[:PORT]]\n"
    "            run the block catalogue update headless\n"
    "  daystat   FILE [--format table|csv|json | --chart [COLUMN]]\n"
    "            decode a daily statistics file, or draw one of its columns\n"
    "  blocklist FILE [--code-length N] [--format table|csv|json]\n"
    "            decode a block list file\n"
    "\n"
    "Run 'zuraded <command> --help' for the options of one command;\n"
    "'zuraded --version' prints the version.\n";

}  // namespace

int usage_error(const std::string& message) {
  std::fprintf(stderr, "zuraded: %s\nRun 'zuraded --help' for usage.\n", message.c_str());
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(k_usage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  const Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(k_usage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::fputs("zuraded " ZURADED_VERSION "\n", stdout);
    return 0;
  }
  try {
    if (command == "check") return cmd_check(args);
    if (command == "feed") return cmd_feed(args);
    if (command == "blocks") return cmd_blocks(args);
    if (command == "daystat") return cmd_daystat(args);
    if (command == "blocklist") return cmd_blocklist(args);
    if (command == "repair") return cmd_repair(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zuraded: %s\n", e.what());
    return 1;
  }
  return usage_error("unknown command '" + command + "'");
}
