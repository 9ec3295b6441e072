// The console on Win32: the tool prints UTF-8, so the console is told so, whatever its code
// page; a redirected output gets the bytes as they are.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "console.hpp"

namespace {
struct Utf8Console {
  Utf8Console() { SetConsoleOutputCP(CP_UTF8); }
} g_utf8_console;

std::FILE* file_of(ConsoleStream stream) { return stream == ConsoleStream::out ? stdout : stderr; }
}  // namespace

void console_write(ConsoleStream stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), file_of(stream));
}

void console_flush(ConsoleStream stream) { std::fflush(file_of(stream)); }

bool console_is_terminal(ConsoleStream stream) { return _isatty(_fileno(file_of(stream))) != 0; }

bool console_shows_text(ConsoleStream stream) { return console_is_terminal(stream); }

// The console shows UTF-8 (see above); a redirected output may go anywhere.
bool output_is_utf8() { return console_is_terminal(ConsoleStream::out); }

bool csv_bom_by_default() { return true; }

const char* program_name() { return "zuraded.exe"; }

char path_separator() { return '\\'; }

Args command_line_arguments(int argc, char** argv) { return argc > 1 ? Args(argv + 1, argv + argc) : Args(); }
