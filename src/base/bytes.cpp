// Byte arrays.
#include "base/bytes.hpp"

#include <algorithm>
#include <cstring>

int bytes_length(const Bytes& b) { return static_cast<int>(b.size()); }

Bytes bytes_left(const Bytes& b, int n) {
  if (n <= 0) return Bytes();
  // The test for n <= 0 has to come first: a negative n cast to size_t would turn huge and select
  // the whole array.
  const std::size_t k = std::min(b.size(), static_cast<std::size_t>(n));
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k));
}

Bytes blank_bytes(int n) {
  if (n <= 0) return Bytes();
  return Bytes(static_cast<std::size_t>(n), 0);
}

Bytes to_bytes(std::int32_t v) {
  // Shifting the unsigned form gives negative values their two's complement bytes: 258 becomes 02
  // 01 00 00, -2 becomes FE FF FF FF.
  const auto u = static_cast<std::uint32_t>(v);
  return Bytes{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
               static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

Bytes to_bytes(std::string_view t) { return Bytes(t.begin(), t.end()); }

// The reference wrappers let the list name the arrays without copying them; each is copied once,
// into out.
Bytes bytes_join(std::initializer_list<std::reference_wrapper<const Bytes>> parts) {
  std::size_t total = 0;
  for (const Bytes& part : parts) total += part.size();
  Bytes out;
  out.reserve(total);
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Text bytes_to_text(const Bytes& b) {
  // An empty vector's data() may be null, which memchr must not be given.
  if (b.empty()) return Text();
  const void* zero = std::memchr(b.data(), 0, b.size());
  // 41 42 00 43 gives n = 2; with no zero byte the whole array is taken.
  const std::size_t n =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - b.data()) : b.size();
  return Text(reinterpret_cast<const char*>(b.data()), n);
}

bool bytes_equal(const Bytes& a, const Bytes& b) { return a == b; }
