// Byte arrays, views of bytes to write, and the little-endian readers and writers of record
// fields: one per width and sign (u2le: unsigned, 2 bytes, little-endian). A writer stores
// the low bytes of the value's two's complement; a signed reader extends the sign.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/text.hpp"

using Bytes = std::vector<std::uint8_t>;

int bytes_length(const Bytes& b);
Bytes bytes_left(const Bytes& b, int n);
Bytes blank_bytes(int n);
Bytes to_bytes(std::int32_t v);  // 4 bytes, little-endian
Bytes to_bytes(std::string_view t);
Bytes bytes_join(std::initializer_list<std::reference_wrapper<const Bytes>> parts);
Text bytes_to_text(const Bytes& b);  // the bytes before the first zero byte
bool bytes_equal(const Bytes& a, const Bytes& b);

// A view of bytes to write, built from a byte array or a text.
struct ByteSpan {
  const std::uint8_t* data;
  std::size_t size;
  ByteSpan(const Bytes& b) : data(b.data()), size(b.size()) {}
  ByteSpan(std::string_view t) : data(reinterpret_cast<const std::uint8_t*>(t.data())), size(t.size()) {}
};

// ---- record fields ----
inline void put_u2le(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_s2le(std::uint8_t* at, std::int32_t v) { put_u2le(at, static_cast<std::uint32_t>(v)); }
inline void put_s3le(std::uint8_t* at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  at[0] = static_cast<std::uint8_t>(u);
  at[1] = static_cast<std::uint8_t>(u >> 8);
  at[2] = static_cast<std::uint8_t>(u >> 16);
}
inline std::uint16_t get_u2le(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
inline std::int16_t get_s2le(const std::uint8_t* at) { return static_cast<std::int16_t>(get_u2le(at)); }
inline std::int32_t get_s3le(const std::uint8_t* at) {
  const std::int32_t v = at[0] | at[1] << 8 | at[2] << 16;
  return (v & 0x800000) != 0 ? v - 0x1000000 : v;
}
