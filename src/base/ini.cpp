// INI settings: the rules on the names that hold on every system.
#include "base/ini.hpp"

#include "base/disk.hpp"
#include "base/encoding.hpp"
#include "base/ini_profile.hpp"

namespace {

// Control bytes and spaces before a name do not count.
std::string_view skip_leading(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  return s;
}

}  // namespace

// The names are checked and cut here before profile_read sees them. That routine trims section and
// key again, but only of tab to CR, space and 0x1A, so other control bytes must go here: a key of
// byte 0x01 followed by "name" is looked up as "name".
Text ini_read(const Text& file, const Text& section, const Text& key, const Text& default_value) {
  const std::string_view f = skip_leading(file), s = skip_leading(section), k = skip_leading(key);
  // An empty name gives the empty text, not the default.
  if (f.empty() || s.empty() || k.empty()) return {};
  return profile_read(Text(f), Text(s), Text(k), default_value);
}

bool ini_write(const Text& file, const Text& section, const Text& key, const Text& value) {
  const std::string_view f = skip_leading(file), s = skip_leading(section), k = skip_leading(key);
  // Refused before the disk is touched, so an empty name never creates a file. An empty value is
  // allowed and is stored as "name=".
  if (f.empty() || s.empty() || k.empty()) return false;
  return profile_write(Text(f), Text(s), Text(k), value);
}

namespace {

constexpr std::string_view k_mark_utf8 = "\xEF\xBB\xBF";
constexpr std::string_view k_mark_utf16le = "\xFF\xFE";

bool has_non_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The file's text with ASCII kept and every other character as "?" (names only matter in
// ASCII here).
std::string ascii_text(const std::string& bytes) {
  std::string out;
  std::string_view b = bytes;
  if (b.substr(0, k_mark_utf16le.size()) == k_mark_utf16le) {
    b.remove_prefix(k_mark_utf16le.size());
    // Goes unit by unit, low byte first; a lone last byte is dropped. A surrogate pair gives two
    // "?".
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
      const auto low = static_cast<unsigned char>(b[i]);
      out += b[i + 1] == 0 && low < 0x80 ? static_cast<char>(low) : '?';
    }
    return out;
  }
  if (b.substr(0, k_mark_utf8.size()) == k_mark_utf8) b.remove_prefix(k_mark_utf8.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '?';
      while (i + 1 < b.size() && (static_cast<unsigned char>(b[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

bool is_blank(char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

IniEncoding ini_file_encoding(const Text& file) {
  std::string bytes;
  if (!disk_read_whole(file, bytes)) return IniEncoding::missing;
  const std::string_view b = bytes;
  if (b.substr(0, k_mark_utf16le.size()) == k_mark_utf16le) return IniEncoding::utf16;
  if (b.substr(0, k_mark_utf8.size()) == k_mark_utf8) return IniEncoding::utf8_marked;
  // Plain ASCII is well-formed UTF-8 too, so without the first test it would count as
  // utf8_unmarked. An empty file is ansi.
  return has_non_ascii(b) && utf8_well_formed(b) ? IniEncoding::utf8_unmarked : IniEncoding::ansi;
}

std::vector<IniName> ini_names(const Text& file) {
  std::string bytes;
  std::vector<IniName> names;
  if (!disk_read_whole(file, bytes)) return names;
  const bool utf16 = std::string_view(bytes).substr(0, k_mark_utf16le.size()) == k_mark_utf16le;
  const std::string text = ascii_text(bytes);
  // The raw lines, for the values: the same lines as the text's but for UTF-16.
  std::string_view raw = bytes;
  if (raw.substr(0, k_mark_utf8.size()) == k_mark_utf8) raw.remove_prefix(k_mark_utf8.size());
  // Stays empty until the first "[" line, so keys above it are listed with an empty section.
  Text section;
  std::size_t at = 0, raw_at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trimmed(std::string_view(text).substr(at, end - at));
    // Steps over one byte only, so CR LF yields an extra empty line, skipped below. The raw cursor
    // must step the same way, and before that skip, or values would be paired with the wrong
    // names.
    at = end + 1;
    std::string_view raw_line;
    // For UTF-16 raw_line stays empty, and so does each value.
    if (!utf16 && raw_at <= raw.size()) {
      std::size_t raw_end = raw.find_first_of("\r\n", raw_at);
      if (raw_end == std::string_view::npos) raw_end = raw.size();
      raw_line = trimmed(raw.substr(raw_at, raw_end - raw_at));
      raw_at = raw_end + 1;
    }
    if (line.empty()) continue;
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      // Without a "]" the name runs to the end of the line; "[a]b]" gives "a]b".
      section =
          Text(trimmed(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      names.push_back({section, {}, {}});
    } else {
      // Searched anew in the raw line, as a character of several bytes shrinks to "?" in the text
      // and shifts the "=".
      const std::size_t eq = raw_line.find('=');
      std::string value =
          eq == std::string_view::npos ? std::string() : std::string(trimmed(raw_line.substr(eq + 1)));
      // The size test keeps a lone quote from counting as both ends of a pair.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      names.push_back({section, Text(trimmed(line.substr(0, line.find('=')))), value});
    }
  }
  return names;
}
