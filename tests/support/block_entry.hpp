// A block list file's entry as the format spells it, for the tests' golden bytes: the code,
// 4 zero bytes, then the name in a 244-byte field padded with zeros (a name of at most 244
// bytes).
#pragma once

#include <string>

inline std::string block_entry(const std::string& code, const std::string& name) {
  return code + std::string(4, '\0') + name + std::string(244 - name.size(), '\0');
}
