// The console on POSIX: what the locale says of its encoding.
#include <cstdlib>
#include <string>

#include "cli.hpp"

bool output_is_utf8() {
  // The first of these that is set names the locale of character types, as setlocale reads it.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}
