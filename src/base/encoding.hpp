// GBK and UTF-8, the one conversion of the core: the disk adapter names files with it (GBK
// names are stored under their UTF-8 form on POSIX), the command-line tool prints with it.
// GBK is the ANSI code page 936 of the host terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// False when the input is not valid in its encoding; out is then left unspecified.
bool gbk_to_utf8(std::string_view gbk, std::string& utf8);
bool utf8_to_gbk(std::string_view utf8, std::string& gbk);

// Well-formed UTF-8 (no overlong forms, no surrogates); plain ASCII is too.
inline bool utf8_well_formed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, code = c & 0x07u;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      code = (code << 6) | (b & 0x3Fu);
    }
    if ((n == 2 && code < 0x800) || (n == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// The UTF-8 form of GBK bytes for showing them; bytes that are not valid GBK come back as
// they are, the units around them decoded.
inline std::string gbk_to_utf8(std::string_view gbk) {
  std::string utf8;
  if (gbk_to_utf8(gbk, utf8)) return utf8;
  utf8.clear();
  std::string unit;
  for (std::size_t i = 0; i < gbk.size();) {
    std::size_t n = 1;
    if (static_cast<unsigned char>(gbk[i]) < 0x80) {
      utf8 += gbk[i];
    } else if (i + 1 < gbk.size() && gbk_to_utf8(gbk.substr(i, 2), unit)) {
      utf8 += unit;
      n = 2;
    } else if (gbk_to_utf8(gbk.substr(i, 1), unit)) {
      utf8 += unit;  // 0x80, the euro sign
    } else {
      utf8 += gbk[i];
    }
    i += n;
  }
  return utf8;
}
