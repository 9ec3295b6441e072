// Counts the threads of the process that have started, through the program's TLS callback
// (the loader calls it in every thread once the thread is set up, before its routine, and
// again as the thread ends), and compares that with the threads the system lists for the
// process: one listed but not counted is still starting.
#include "support/thread_startup.hpp"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned k_exit_wait_ms = 10000;

// Threads that have started and not yet ended, the first thread of the process included.
std::atomic<long> g_started{0};

void NTAPI on_thread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) g_started.fetch_add(1);
  if (reason == DLL_THREAD_DETACH) g_started.fetch_sub(1);
}

// The threads the system lists for this process, -1 when it cannot list them.
long listed_threads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return count;
}

void wait_at_exit() {
  if (!wait_for_thread_startups(k_exit_wait_ms)) {
    std::fputs("thread_startup: a thread of the process was still starting at exit\n", stderr);
  }
}

[[maybe_unused]] const bool g_registered = [] { return std::atexit(wait_at_exit) == 0; }();

}  // namespace

// The loader runs the callbacks of the sections .CRT$XLB to .CRT$XLY (the C runtime's TLS
// directory spans .CRT$XLA to .CRT$XLZ).
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK zr_thread_startup_callback =
    on_thread;

bool wait_for_thread_startups(unsigned timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    const long listed = listed_threads();
    if (listed < 0) return false;
    if (listed <= g_started.load()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
}
