// Text as a settings file in UTF-16 LE, as Notepad saves "Unicode": the byte order mark, then
// two bytes a unit.
#pragma once

#include <string>

inline std::string utf16le(const std::u16string& text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (const char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}
