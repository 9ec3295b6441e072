// The console on Win32: the tool prints UTF-8, so the console is told so, whatever its code
// page.
#include <windows.h>

namespace {
struct Utf8Console {
  Utf8Console() { SetConsoleOutputCP(CP_UTF8); }
} g_utf8_console;
}  // namespace
