// INI settings on Win32: the system's profile functions.
#include <windows.h>

#include <vector>

#include "base/ini_profile.hpp"

Text profile_read(const Text& file, const Text& section, const Text& key, const Text& default_value) {
  // One byte more than the limit holds the terminating zero: a longer value is cut to 10239 bytes,
  // and n never counts that zero.
  std::vector<char> buffer(k_profile_value_max + 1, '\0');
  const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), default_value.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
  return Text(buffer.data(), n);
}

bool profile_write(const Text& file, const Text& section, const Text& key, const Text& value) {
  // An empty value stores "key=" and keeps the key, since only a null pointer deletes it.
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}
