// Helpers shared by the subcommands.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/settings.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "os_path.hpp"

namespace {
// A backslash is a separator on Windows only; elsewhere it is part of a name.
bool is_separator(char c) {
  return c == '/' || (c == '\\' && std::filesystem::path::preferred_separator == '\\');
}
}  // namespace

std::string normalise_run_dir(const std::string& dir) {
  std::string d = dir.empty() ? std::string(".") : dir;
  while (d.size() > 1 && is_separator(d.back())) d.pop_back();
  return d;
}

std::optional<std::string> enter_run_dir(const std::string& dir) {
  std::error_code ec;
  // The separators are cut after the path is made absolute: "C:\" is the drive's root, "C:"
  // the current folder of that drive. The absolute path takes the system's own separator,
  // as the plug-in gets its run directory from the system.
  const std::filesystem::path path = os_path(dir.empty() ? std::string(".") : dir);
  if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  const std::string system_dir = normalise_run_dir(os_path_string(absolute.make_preferred()));
  set_run_directory_from_system(system_dir);
  return system_dir;
}
