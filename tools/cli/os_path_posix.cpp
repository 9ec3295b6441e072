// Paths on POSIX: std::filesystem takes the bytes as they are.
#include <climits>
#include <system_error>

#include "os_path.hpp"

std::filesystem::path os_path(const std::string& system_path) { return std::filesystem::path(system_path); }

std::string os_path_string(const std::filesystem::path& path) { return path.string(); }

// The locale's bytes: what they spell is not known here.
std::optional<std::string> os_text_utf8(const std::string&) { return std::nullopt; }

// A quotation mark is a name's own character here.
std::optional<std::string> os_quote_slip(const std::string&) { return std::nullopt; }

OsFullPath os_full_path(const std::string& typed) {
  std::error_code ec;
  const std::filesystem::path path(typed);
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  std::string full = absolute.string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return {full, {}};
}

std::size_t os_path_units(const std::string& system_path) { return system_path.size(); }

std::size_t os_path_max() { return PATH_MAX - 1; }
