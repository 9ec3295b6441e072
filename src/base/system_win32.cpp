// System services on Win32.
#include <windows.h>

#include <string>

#include "base/system.hpp"
#include "base/system_os.hpp"

std::int32_t os_uptime_ms() { return static_cast<std::int32_t>(GetTickCount()); }

void os_sleep_ms(std::int32_t n) { Sleep(static_cast<DWORD>(n)); }

// Dispatches what is waiting and returns; a quit message stays queued for the thread's own
// message loop.
void process_events() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) return;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool os_wait_dispatching_ms(std::int32_t n) {
  const DWORD start = GetTickCount();
  for (;;) {
    // A quit stays queued for the thread's own loop, which is to end: no more waiting.
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return false;
    const DWORD passed = GetTickCount() - start;
    if (passed >= static_cast<DWORD>(n)) return true;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(n) - passed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    process_events();
  }
}

Text os_main_executable_path() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

LocalTime os_local_time() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}
