// GBK to UTF-8 for the console, through UTF-16.
#include <windows.h>

#include <string>

#include "cli.hpp"

bool gbk_decode(const std::string& gbk, std::string& utf8) {
  utf8.clear();
  if (gbk.empty()) return true;
  const int wide_len =
      MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  if (wide_len <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), wide_len);
  const int len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, nullptr, 0, nullptr, nullptr);
  utf8.assign(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_len, utf8.data(), len, nullptr, nullptr);
  return true;
}

namespace {
// The tool prints UTF-8; tell the console so, whatever its code page.
struct Utf8Console {
  Utf8Console() { SetConsoleOutputCP(CP_UTF8); }
} g_utf8_console;
}  // namespace
