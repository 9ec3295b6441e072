// The console on Win32: the tool prints UTF-8, so the console is told so, whatever its code
// page.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli.hpp"

namespace {
struct Utf8Console {
  Utf8Console() { SetConsoleOutputCP(CP_UTF8); }
} g_utf8_console;
}  // namespace

// The console shows UTF-8 (see above); a redirected output may go anywhere.
bool output_is_utf8() { return _isatty(_fileno(stdout)) != 0; }
