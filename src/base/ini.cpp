// INI settings: the rules on the names that hold on every system.
#include "base/ini.hpp"

#include "base/ini_profile.hpp"

namespace {

// Control bytes and spaces before a name do not count.
std::string_view skip_leading(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  return s;
}

}  // namespace

Text ini_read(const Text& file, const Text& section, const Text& key, const Text& default_value) {
  const std::string_view f = skip_leading(file), s = skip_leading(section), k = skip_leading(key);
  // An empty name gives the empty text, not the default.
  if (f.empty() || s.empty() || k.empty()) return {};
  return profile_read(Text(f), Text(s), Text(k), default_value);
}

bool ini_write(const Text& file, const Text& section, const Text& key, const Text& value) {
  const std::string_view f = skip_leading(file), s = skip_leading(section), k = skip_leading(key);
  if (f.empty() || s.empty() || k.empty()) return false;
  return profile_write(Text(f), Text(s), Text(k), value);
}
