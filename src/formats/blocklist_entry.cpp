// Block list entries: the fixed-width name field, and an entry written and read back.
#include "formats/blocklist_entry.hpp"

#include <algorithm>
#include <cstring>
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

namespace {

// Whether bytes at file offsets [at, at + size) fit entries of code_length: code bytes not
// zero, separator bytes zero, name bytes anything.
bool piece_fits(const char* bytes, std::uint64_t at, std::size_t size, std::size_t code_length) {
  const std::uint64_t entry = block_entry_size(code_length);
  std::size_t i = 0;
  while (i < size) {
    const std::size_t in_entry = static_cast<std::size_t>((at + i) % entry);
    if (in_entry < code_length) {
      const std::size_t n = std::min(size - i, code_length - in_entry);
      if (std::memchr(bytes + i, 0, n) != nullptr) return false;
      i += n;
    } else if (in_entry < code_length + k_block_separator_size) {
      const std::size_t n = std::min(size - i, code_length + k_block_separator_size - in_entry);
      for (std::size_t k = i; k < i + n; ++k) {
        if (bytes[k] != '\0') return false;
      }
      i += n;
    } else {
      i += std::min<std::size_t>(size - i, static_cast<std::size_t>(entry - in_entry));
    }
  }
  return true;
}

}  // namespace

bool block_list_fits(std::string_view bytes, std::size_t code_length) {
  return bytes.size() % block_entry_size(code_length) == 0 &&
         piece_fits(bytes.data(), 0, bytes.size(), code_length);
}

BlockCodeLengths::BlockCodeLengths(std::uint64_t file_size) : size_(file_size) {
  for (std::size_t n = 1; n <= k_block_code_length_max; ++n) {
    if (size_ % block_entry_size(n) == 0) fitting_.push_back(n);
  }
}

void BlockCodeLengths::feed(std::string_view bytes) {
  if (bytes.size() > size_ - fed_) bytes = bytes.substr(0, static_cast<std::size_t>(size_ - fed_));
  fitting_.erase(
      std::remove_if(fitting_.begin(), fitting_.end(),
                     [&](std::size_t n) { return !piece_fits(bytes.data(), fed_, bytes.size(), n); }),
      fitting_.end());
  fed_ += bytes.size();
}

std::vector<long long> BlockCodeLengths::lengths() const {
  if (fed_ != size_) return {};
  return std::vector<long long>(fitting_.begin(), fitting_.end());
}

std::vector<long long> block_list_code_lengths(std::string_view bytes) {
  BlockCodeLengths lengths(bytes.size());
  lengths.feed(bytes);
  return lengths.lengths();
}

long long block_list_usual_code_length(const std::vector<long long>& lengths) {
  if (lengths.empty()) return -1;
  return std::find(lengths.begin(), lengths.end(), 8) != lengths.end() ? 8 : lengths.front();
}
