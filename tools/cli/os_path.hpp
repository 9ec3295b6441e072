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
