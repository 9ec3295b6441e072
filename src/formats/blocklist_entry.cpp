// Block list entries: the fixed-width name field, and an entry written and read back.
#include "formats/blocklist_entry.hpp"

#include <iterator>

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

constexpr std::uint8_t k_separator[k_block_separator_size] = {0, 0, 0, 0};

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

BlockListEntry block_list_entry_at(std::string_view bytes, std::size_t offset, std::size_t code_length) {
  BlockListEntry e;
  e.code = std::string(bytes.substr(offset, code_length));
  const std::string_view field =
      bytes.substr(offset + code_length + k_block_separator_size, k_block_name_width);
  e.name = std::string(field.substr(0, field.find('\0')));
  return e;
}

bool block_list_separator_at(std::string_view bytes, std::size_t offset) {
  for (std::size_t i = offset; i < offset + k_block_separator_size; ++i) {
    if (bytes[i] != '\0') return false;
  }
  return true;
}

bool block_list_entry_fits(std::string_view bytes, std::size_t code_length) {
  return bytes.substr(0, code_length).find('\0') == std::string_view::npos &&
         block_list_separator_at(bytes, code_length);
}

bool block_list_fits(std::string_view bytes, std::size_t code_length) {
  const std::size_t size = code_length + k_block_entry_fixed;
  if (bytes.size() % size != 0) return false;
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    if (!block_list_entry_fits(bytes.substr(at, size), code_length)) return false;
  }
  return true;
}
