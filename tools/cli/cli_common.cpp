// Helpers shared by the subcommands.
#include <string>

#include "cli.hpp"

std::string normalise_run_dir(const std::string& dir) {
  std::string d = dir.empty() ? std::string(".") : dir;
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}
