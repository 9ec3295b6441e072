// Paths on Win32: the ANSI code page, through UTF-16.
#include <windows.h>

#include "os_path.hpp"

namespace {

// Bytes of code page `page` as UTF-16; nullopt when they are not valid in it.
std::optional<std::wstring> widen(UINT page, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = static_cast<int>(text.size());
  const int len = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
  if (len <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(len), L'\0');
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), n, wide.data(), len);
  return wide;
}

// UTF-16 in code page `page`; no best-fit look-alikes: a character without a form of its own
// becomes the page's default character.
std::string narrow(UINT page, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int n = static_cast<int>(wide.size());
  const int len = WideCharToMultiByte(page, flags, wide.data(), n, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(page, flags, wide.data(), n, out.data(), len, nullptr, nullptr);
  return out;
}

}  // namespace

std::filesystem::path os_path(const std::string& system_path) {
  if (const std::optional<std::wstring> wide = widen(CP_ACP, system_path))
    return std::filesystem::path(*wide);
  // Bytes that are not valid in the code page: no file has that name; one decoded lossily
  // could name another file.
  return std::filesystem::path(L"?");
}

std::string os_path_string(const std::filesystem::path& path) { return narrow(CP_ACP, path.wstring()); }

std::optional<std::string> os_text_utf8(const std::string& system_text) {
  const std::optional<std::wstring> wide = widen(CP_ACP, system_text);
  if (!wide) return std::nullopt;
  return narrow(CP_UTF8, *wide);
}
