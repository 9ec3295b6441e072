// GBK and UTF-8, the one conversion of the core: the disk adapter names files with it (GBK
// names are stored under their UTF-8 form on POSIX), the command-line tool prints with it.
// GBK is the ANSI code page 936 of the host terminal.
#pragma once

#include <string>
#include <string_view>

// False when the input is not valid in its encoding; out is then left unspecified.
bool gbk_to_utf8(std::string_view gbk, std::string& utf8);
bool utf8_to_gbk(std::string_view utf8, std::string& gbk);

// The UTF-8 form of GBK bytes; bytes that are not valid GBK come back as they are.
inline std::string gbk_to_utf8(std::string_view gbk) {
  std::string utf8;
  return gbk_to_utf8(gbk, utf8) ? utf8 : std::string(gbk);
}
