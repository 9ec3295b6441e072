// The console on POSIX: stdout and stderr as byte streams, the locale's word on their
// encoding, the arguments as they came.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.hpp"

namespace {
std::FILE* file_of(ConsoleStream stream) { return stream == ConsoleStream::out ? stdout : stderr; }
}  // namespace

void console_write(ConsoleStream stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), file_of(stream));
}

void console_flush(ConsoleStream stream) { std::fflush(file_of(stream)); }

bool console_is_terminal(ConsoleStream stream) { return isatty(fileno(file_of(stream))) != 0; }

bool console_shows_text(ConsoleStream) { return false; }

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

bool csv_bom_by_default() { return false; }

const char* program_name() { return "zuraded"; }

char path_separator() { return '/'; }

Args command_line_arguments(int argc, char** argv) { return argc > 1 ? Args(argv + 1, argv + argc) : Args(); }

// A terminal here is never one that closes with the tool.
bool console_is_own_window() { return false; }

void console_wait_for_enter() {
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}
