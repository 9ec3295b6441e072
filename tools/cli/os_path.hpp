// Paths as this system spells them, and as std::filesystem takes them. The tool keeps a path
// in the system's spelling (the ANSI code page on Windows, where the core's file functions
// take it; the bytes of the command line elsewhere); std::filesystem reads a narrow string
// as UTF-8 on Windows, so every path crosses over through here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A path in the system's spelling as std::filesystem's path.
std::filesystem::path os_path(const std::string& system_path);
// std::filesystem's path in the system's spelling; on Windows a character that the ANSI code
// page has no form for becomes '?' (never a look-alike).
std::string os_path_string(const std::filesystem::path& path);
// Text in the system's spelling (a path) as UTF-8, when the system says how it is spelt
// (Windows: the ANSI code page); nullopt when that is not known or the bytes are not valid
// in it.
std::optional<std::string> os_text_utf8(const std::string& system_text);

// A folder argument made full, as the system resolves it: the path in the system's spelling,
// or why that form cannot name a run directory (then path is empty).
struct OsFullPath {
  std::string path;
  std::string refusal;
};
// Windows: a typed path holding a quotation mark, which no name can: the quote that a
// backslash just before the closing quote keeps, with the rest of the command line after it.
// Gives the folder typed before it, without that backslash; nullopt for any other path.
std::optional<std::string> os_quote_slip(const std::string& typed);
// The full path of the folder `typed` (which exists), without a trailing separator ("C:" for
// a drive's root: the core's paths add "\\..."). On Windows the "\\?\" and "\\.\"
// forms of a drive or share path become the plain path they name; a "\\?\" path that only
// that form reaches, and a device or volume path, are refused.
OsFullPath os_full_path(const std::string& typed);
// The length of a path as the system counts it against os_path_max (Windows: UTF-16 units).
std::size_t os_path_units(const std::string& system_path);
// The longest path that the file functions the core calls take (Windows: the ANSI ones).
std::size_t os_path_max();
