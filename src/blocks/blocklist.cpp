// Block list files: the fixed-width entry and the whole-file writer.
#include "blocks/blocklist.hpp"

#include <iterator>

#include "base/files.hpp"
#include "base/system.hpp"

namespace {

// The longest beginning of name that fits the field without splitting a double-byte unit.
std::string_view fitting_name(std::string_view name) {
  if (text_length(name) <= k_block_name_width) return name;
  std::size_t kept = 0;
  while (kept < name.size()) {
    const std::size_t unit = static_cast<unsigned char>(name[kept]) >= 0x80 ? 2 : 1;
    if (kept + unit > static_cast<std::size_t>(k_block_name_width)) break;
    kept += unit;
  }
  return name.substr(0, kept);
}

constexpr std::uint8_t k_separator[4] = {0, 0, 0, 0};

}  // namespace

Bytes block_name_field(const Text& name) {
  const std::string_view fitted = fitting_name(name);
  const Bytes name_bytes = to_bytes(fitted);
  const Bytes padding = blank_bytes(k_block_name_width - bytes_length(name_bytes));
  return bytes_join({name_bytes, padding});
}

bool block_list_append(Bytes& buffer, const Text& code, const Bytes& name_field) {
  // Entries are told apart only by their common length, which an entry without code bytes
  // would break.
  if (code.empty()) return false;
  // Appended in place: a list of thousands of entries is built without copying it over.
  buffer.insert(buffer.end(), code.begin(), code.end());
  buffer.insert(buffer.end(), std::begin(k_separator), std::end(k_separator));
  buffer.insert(buffer.end(), name_field.begin(), name_field.end());
  return true;
}

bool block_list_write(const Text& relative_path, const Bytes& buffer, Status* why) {
  // Replaced as a whole: the host never reads a half-written list, and a failed write
  // leaves the old one.
  const bool written = file_replace_whole(text_join({run_directory(), relative_path}), {buffer}, why);
  process_events();
  return written;
}
