// The run directory as the user names it: a --run-dir argument normalised, entered as the
// core's run directory, and why one is refused.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/host_check.hpp"
#include "app/settings.hpp"
#include "base/disk_temps.hpp"
#include "base/messages.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "escaping.hpp"
#include "formats/blocklist_entry.hpp"
#include "os_path.hpp"

namespace {
std::size_t longest_path_below_run_dir() {
  // The block lists' temporaries, with both numbers at their widest, are the longest names
  // that the commands open below the run directory.
  std::size_t longest = 0;
  for (const char* list : {k_list_industry, k_list_concept, k_list_region, k_list_rating, k_list_theme}) {
    const std::size_t n = os_path_units(disk_temp_name(list, 0xFFFFFFFFul, 0xFFFFFFFFu));
    if (n > longest) longest = n;
  }
  return longest;
}
}  // namespace

std::optional<std::string> enter_run_dir(const std::string& dir, std::string* refusal) {
  std::string ignored;
  std::string& why = refusal != nullptr ? *refusal : ignored;
  const std::string typed = dir.empty() ? std::string(".") : dir;
  if (const std::optional<std::string> meant = os_quote_slip(typed)) {
    why = message(Msg::run_dir_quote_slip, {{"folder", printable_path(*meant)}});
    return std::nullopt;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(os_path(typed), ec)) {
    // What is wrong with the folder as typed: missing, or there but no folder.
    why = std::filesystem::exists(os_path(typed), ec)
              ? std::string(text(Msg::run_dir_is_file))
              : message(Msg::run_dir_missing, {{"module", std::string(k_browser_module + 1)}});
    return std::nullopt;
  }
  // The separators are cut after the path is made full: "C:\" is the drive's root, "C:" the
  // current folder of that drive. The full path takes the system's own separator, as the
  // plug-in gets its run directory from the system.
  const OsFullPath full = os_full_path(typed);
  if (!full.refusal.empty()) {
    why = full.refusal;
    return std::nullopt;
  }
  const std::string& system_dir = full.path;
  const std::size_t units = os_path_units(system_dir);
  if (units + longest_path_below_run_dir() > os_path_max()) {
    why = message(Msg::run_dir_too_long, {{"units", std::to_string(units)},
                                          {"room", std::to_string(os_path_max() - longest_path_below_run_dir())},
                                          {"max", std::to_string(os_path_max())}});
    return std::nullopt;
  }
  set_run_directory_from_system(system_dir);
  return system_dir;
}
