// Paths on POSIX: std::filesystem takes the bytes as they are.
#include "os_path.hpp"

std::filesystem::path os_path(const std::string& system_path) { return std::filesystem::path(system_path); }

std::string os_path_string(const std::filesystem::path& path) { return path.string(); }

// The locale's bytes: what they spell is not known here.
std::optional<std::string> os_text_utf8(const std::string&) { return std::nullopt; }
