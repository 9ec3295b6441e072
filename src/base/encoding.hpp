// GBK and UTF-8, the one conversion of the core: the disk adapter names files with it (GBK
// names are stored under their UTF-8 form on POSIX), the command-line tool prints with it.
// GBK is the ANSI code page 936 of the host terminal.
#pragma once

#include <string>
#include <string_view>

// False when the input is not valid in its encoding; out is then left unspecified.
bool gbk_to_utf8(std::string_view gbk, std::string& utf8);
bool utf8_to_gbk(std::string_view utf8, std::string& gbk);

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
