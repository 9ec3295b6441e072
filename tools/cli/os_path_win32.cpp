// Paths on Win32: the ANSI code page, through UTF-16.
#include <windows.h>

#include <cwchar>

#include "base/messages.hpp"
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

namespace {

bool is_slash(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive(const std::wstring& s, std::size_t at) {
  return s.size() > at + 1 && ((s[at] >= L'A' && s[at] <= L'Z') || (s[at] >= L'a' && s[at] <= L'z')) &&
         s[at + 1] == L':';
}

// The full path as the system makes it for a plain path (what CreateFile opens): "." and ".."
// taken away, '/' as '\', and the spaces and dots at the end of the last name dropped.
std::wstring full_path_of(const std::wstring& path) {
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n == 0) return path;
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n, L'\0');
  }
}

// Cut here, in UTF-16, where a separator is a character of its own: in the code page a GBK
// character's second byte may be a backslash too. A drive's root becomes "C:", as the run
// directory is kept without a trailing separator.
std::wstring without_trailing_separators(std::wstring s) {
  const std::size_t keep = is_drive(s, 0) ? 2 : 1;
  while (s.size() > keep && is_slash(s.back())) s.pop_back();
  return s;
}

}  // namespace

std::optional<std::string> os_quote_slip(const std::string& typed) {
  const std::size_t quote = typed.find('"');
  if (quote == std::string::npos) return std::nullopt;
  std::string folder = typed.substr(0, quote);
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

OsFullPath os_full_path(const std::string& typed) {
  const std::optional<std::wstring> wide = widen(CP_ACP, typed);
  if (!wide) return {{}, text(Msg::run_dir_code_page)};
  std::wstring plain = *wide;
  // "\\?\" and "\\.\": the same folder through the system's namespaces. The core's paths are
  // plain ones, so the form's own prefix goes.
  const bool prefixed = wide->size() >= 4 && is_slash((*wide)[0]) && is_slash((*wide)[1]) &&
                        ((*wide)[2] == L'?' || (*wide)[2] == L'.') && is_slash((*wide)[3]);
  const bool literal = prefixed && wide->compare(0, 4, L"\\\\?\\") == 0;
  if (prefixed) {
    const std::wstring rest = wide->substr(4);
    if (is_drive(rest, 0) && rest.size() > 2 && is_slash(rest[2])) {
      plain = rest;
    } else if (rest.size() > 4 && _wcsnicmp(rest.c_str(), L"UNC", 3) == 0 && is_slash(rest[3])) {
      plain = L"\\\\" + rest.substr(4);
    } else {
      return {{}, text(Msg::run_dir_device)};
    }
  }
  const std::wstring full = without_trailing_separators(full_path_of(plain));
  // The "\\?\" form takes every name as it is: one that the plain form would change (a "." or
  // "..", a '/', a name ending in a space or a dot) is a folder the core's paths cannot reach.
  if (literal && full != without_trailing_separators(plain))
    return {{}, text(Msg::run_dir_unreachable)};
  return {narrow(CP_ACP, full), {}};
}

std::size_t os_path_units(const std::string& system_path) {
  const std::optional<std::wstring> wide = widen(CP_ACP, system_path);
  return wide ? wide->size() : system_path.size();
}

std::size_t os_path_max() { return MAX_PATH - 1; }
