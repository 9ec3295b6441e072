// The operating system's side of the INI settings: the Windows profile functions, or a
// reader and writer that follows their rules. ini.cpp passes only non-empty names.
#pragma once

#include "base/text.hpp"

inline constexpr int k_profile_value_max = 10239;  // bytes of a value returned at most

Text profile_read(const Text& file, const Text& section, const Text& key, const Text& default_value);
bool profile_write(const Text& file, const Text& section, const Text& key, const Text& value);
