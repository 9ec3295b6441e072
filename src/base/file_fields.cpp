// Typed fields (texts ended by a zero byte, byte arrays after their 4-byte length) written
// and read at a file's position.
#include <cstring>
#include <exception>

#include "base/files.hpp"
#include "base/open_file.hpp"

using namespace file_table;

namespace {

constexpr std::int64_t k_text_block = 512;

// Reads a text at offset up to its zero byte: the bytes before it, and how many bytes to
// step over (the zero included). The count is -1 on a read error.
std::int64_t read_until_zero(const OpenFile& f, std::int64_t offset, Text& out, bool& found_zero) {
  out.clear();
  found_zero = false;
  std::uint8_t block[k_text_block];
  std::int64_t consumed = 0;
  for (;;) {
    const std::int64_t got = f.read_at(offset + consumed, block, k_text_block);
    if (got < 0) return -1;
    if (got == 0) return consumed;
    const void* zero = std::memchr(block, 0, static_cast<std::size_t>(got));
    if (zero != nullptr) {
      const auto n = static_cast<const std::uint8_t*>(zero) - block;
      out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
      found_zero = true;
      return consumed + n + 1;
    }
    out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got));
    consumed += got;
  }
}

// The bytes of typed fields, written one after the other from out.
void put_fields(std::uint8_t* out, std::initializer_list<FieldIn> values) {
  for (const FieldIn& v : values) {
    if (v.is_text) {
      const Text& t = *static_cast<const Text*>(v.value);
      if (!t.empty()) std::memcpy(out, t.data(), t.size());
      out += t.size();
      *out++ = 0;
    } else {
      const Bytes& b = *static_cast<const Bytes*>(v.value);
      const auto n = static_cast<std::uint32_t>(b.size());
      for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<std::uint8_t>(n >> shift);
      if (!b.empty()) std::memcpy(out, b.data(), b.size());
      out += b.size();
    }
  }
}

}  // namespace

bool file_write_fields(FileHandle h, std::initializer_list<FieldIn> values) {
  std::size_t total = 0;
  for (const FieldIn& v : values) {
    total += v.is_text ? static_cast<const Text*>(v.value)->size() + 1
                       : static_cast<const Bytes*>(v.value)->size() + 4;
  }
  return with_file(h, false, [&](OpenFile& f) {
    const auto n = static_cast<std::int64_t>(total);
    if (f.in_memory()) {
      // Straight into the file's memory: a large byte array is not copied into a record
      // first, and the file holds it once.
      const std::int64_t end = f.position + n;
      if (end > static_cast<std::int64_t>(f.memory.max_size())) return false;
      try {
        if (static_cast<std::size_t>(end) > f.memory.size()) f.memory.resize(static_cast<std::size_t>(end));
      } catch (const std::exception&) {
        return false;
      }
      put_fields(f.memory.data() + f.position, values);
    } else {
      Bytes record(total);
      put_fields(record.data(), values);
      if (!f.write_at(f.position, record.data(), n).ok()) return false;
    }
    f.position += n;
    return true;
  });
}

bool file_read_fields(FileHandle h, std::initializer_list<FieldOut> values) {
  return with_file(h, false, [&](OpenFile& f) {
    std::int64_t at = f.position;
    for (const FieldOut& v : values) {
      if (v.is_text) {
        Text& t = *static_cast<Text*>(v.value);
        bool found_zero = false;
        const std::int64_t step = read_until_zero(f, at, t, found_zero);
        // Without its zero a text is accepted at the end of the file, if it has a byte.
        if (step < 0 || (!found_zero && t.empty())) {
          t.clear();
          return false;
        }
        at += step;
      } else {
        Bytes& b = *static_cast<Bytes*>(v.value);
        std::uint8_t size[4];
        if (f.read_at(at, size, 4) != 4) {
          b.clear();
          return false;
        }
        const std::int64_t n = static_cast<std::int64_t>(size[0]) | static_cast<std::int64_t>(size[1]) << 8 |
                               static_cast<std::int64_t>(size[2]) << 16 |
                               static_cast<std::int64_t>(size[3]) << 24;
        const std::int64_t length = f.length();
        if (length < 0 || n > length - at - 4) {
          b.clear();
          return false;
        }
        b.assign(static_cast<std::size_t>(n), 0);
        if (n > 0 && f.read_at(at + 4, b.data(), n) != n) {
          b.clear();
          return false;
        }
        at += 4 + n;
      }
    }
    f.position = at;
    return true;
  });
}
