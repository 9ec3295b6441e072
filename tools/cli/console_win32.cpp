// The console on Win32. A console is given characters (WriteConsoleW), so that the tool's
// Chinese shows right whatever the console's code pages, which the tool never changes: the
// user's command prompt stays as it was, also after Ctrl-C. A redirected stream (a file, a
// pipe) gets the bytes as they are. The command line is taken as UTF-16 and turned into the
// ANSI code page, the core's encoding, here and nowhere else.
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "base/messages.hpp"
#include "console.hpp"

namespace {

std::FILE* file_of(ConsoleStream stream) { return stream == ConsoleStream::out ? stdout : stderr; }

HANDLE handle_of(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// A console answers GetConsoleMode; a file, a pipe or the NUL device does not (_isatty
// takes NUL for a terminal).
bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The first bytes of a UTF-8 sequence that a write ended in, kept for the next write to the
// same console.
struct Pending {
  std::mutex mutex;
  std::string bytes;
};
Pending& pending_of(ConsoleStream stream) {
  static Pending out, err;
  return stream == ConsoleStream::out ? out : err;
}

// The length of text without a UTF-8 sequence that it ends inside of.
std::size_t whole_sequences(const std::string& text) {
  std::size_t lead = text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) != 0x80) {
      lead = text.size() - back;
      break;
    }
  }
  if (lead == text.size()) return text.size();
  const auto c = static_cast<unsigned char>(text[lead]);
  const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return text.size() - lead < length ? lead : text.size();
}

std::wstring widen_utf8(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = static_cast<int>(utf8.size());
  const int len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, nullptr, 0);
  if (len <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, wide.data(), len);
  return wide;
}

std::string narrow(UINT page, const wchar_t* wide, int n, BOOL* defaulted) {
  if (n <= 0) return std::string();
  // No best fit: a character without a form of its own in the code page becomes its default
  // character, never a look-alike that could name another file (a full-width letter taken
  // for a plain one, a fraction slash for a separator).
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int len = WideCharToMultiByte(page, flags, wide, n, nullptr, 0, nullptr, defaulted);
  if (len <= 0) return std::string();
  std::string out(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(page, flags, wide, n, out.data(), len, nullptr, nullptr);
  return out;
}

void write_console(HANDLE h, const std::wstring& text) {
  // In pieces: older consoles refuse a single write of more than 64 KB.
  constexpr std::size_t k_piece = 8192;
  for (std::size_t at = 0; at < text.size();) {
    const DWORD count = static_cast<DWORD>(std::min(k_piece, text.size() - at));
    DWORD written = 0;
    if (!WriteConsoleW(h, text.data() + at, count, &written, nullptr) || written == 0) return;
    at += written;
  }
}

}  // namespace

void console_write(ConsoleStream stream, std::string_view utf8) {
  const HANDLE h = handle_of(stream);
  if (!is_console(h)) {
    std::fwrite(utf8.data(), 1, utf8.size(), file_of(stream));
    return;
  }
  Pending& pending = pending_of(stream);
  std::lock_guard<std::mutex> lock(pending.mutex);
  pending.bytes.append(utf8);
  const std::size_t whole = whole_sequences(pending.bytes);
  write_console(h, widen_utf8(std::string_view(pending.bytes).substr(0, whole)));
  pending.bytes.erase(0, whole);
}

void console_flush(ConsoleStream stream) {
  if (!is_console(handle_of(stream))) std::fflush(file_of(stream));
}

bool console_is_terminal(ConsoleStream stream) { return is_console(handle_of(stream)); }

bool console_shows_text(ConsoleStream stream) { return is_console(handle_of(stream)); }

// A console shows every character it is given; a redirected output may go anywhere.
bool output_is_utf8() { return console_shows_text(ConsoleStream::out); }

bool csv_bom_by_default() { return true; }

const char* program_name() { return "zuraded.exe"; }

char path_separator() { return '\\'; }

bool console_is_own_window() {
  DWORD processes[2] = {0, 0};
  return GetConsoleProcessList(processes, 2) == 1;
}

void console_wait_for_enter() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD n = 0;
  // A console's input comes a line at a time: the first read ends at Enter.
  if (in != INVALID_HANDLE_VALUE && in != nullptr) ReadFile(in, buffer, sizeof buffer, &n, nullptr);
}

Args command_line_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argc > 1 ? Args(argv + 1, argv + argc) : Args();
  Args args;
  for (int i = 1; i < count; ++i) {
    const int n = static_cast<int>(std::wcslen(wide[i]));
    BOOL defaulted = FALSE;
    args.push_back(narrow(CP_ACP, wide[i], n, &defaulted));
    if (defaulted) {
      console_write(ConsoleStream::err,
                    std::string(text(Msg::warning_head)) +
                        message(Msg::argument_code_page, {{"argument", narrow(CP_UTF8, wide[i], n, nullptr)},
                                                          {"code_page", std::to_string(GetACP())}}) +
                        "\n");
    }
  }
  LocalFree(wide);
  return args;
}
