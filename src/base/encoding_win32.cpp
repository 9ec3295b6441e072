// GBK and UTF-8 on Win32, through UTF-16 (code page 936).
#include <windows.h>

#include "base/encoding.hpp"

namespace {

// in from code page `from` to code page `to`; false when in is not valid in `from`, or when
// a character has no form in `to`.
bool convert(UINT from, UINT to, std::string_view in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  const int n = static_cast<int>(in.size());
  const int wide_len = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), n, nullptr, 0);
  if (wide_len <= 0) return false;
  std::wstring wide(static_cast<size_t>(wide_len), L'\0');
  MultiByteToWideChar(from, 0, in.data(), n, wide.data(), wide_len);
  BOOL defaulted = FALSE;
  BOOL* const check = to == CP_UTF8 ? nullptr : &defaulted;  // CP_UTF8 takes no default
  const int len = WideCharToMultiByte(to, 0, wide.data(), wide_len, nullptr, 0, nullptr, check);
  if (len <= 0 || defaulted) return false;
  out.assign(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_len, out.data(), len, nullptr, nullptr);
  return true;
}

}  // namespace

bool gbk_to_utf8(std::string_view gbk, std::string& utf8) { return convert(936, CP_UTF8, gbk, utf8); }
bool utf8_to_gbk(std::string_view utf8, std::string& gbk) { return convert(CP_UTF8, 936, utf8, gbk); }
