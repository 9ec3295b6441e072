// Notes the threads of the process that have started, through the program's TLS callback
// (the loader calls it in every thread once the thread is set up, before its routine, and
// again as the thread ends), and compares them with the threads the system lists for the
// process: one listed but not noted is still starting.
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

// The ids of the threads that have started and not yet ended, the first thread of the process
// included; 0 is a free slot. By id rather than by count, so that a thread that starts while
// the list is taken cannot stand in for one that is still starting.
constexpr int k_slots = 1024;
std::atomic<DWORD> g_started[k_slots];
// More threads at once than slots: the threads can no longer be told apart.
std::atomic<bool> g_overflow{false};

void NTAPI on_thread(PVOID, DWORD reason, PVOID) {
  const DWORD self = GetCurrentThreadId();
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) {
    for (std::atomic<DWORD>& slot : g_started) {
      DWORD free = 0;
      if (slot.compare_exchange_strong(free, self)) return;
    }
    g_overflow.store(true);
  } else if (reason == DLL_THREAD_DETACH) {
    for (std::atomic<DWORD>& slot : g_started) {
      DWORD mine = self;
      if (slot.compare_exchange_strong(mine, 0)) return;
    }
  }
}

bool has_started(DWORD thread) {
  for (const std::atomic<DWORD>& slot : g_started) {
    if (slot.load() == thread) return true;
  }
  return false;
}

enum class Threads { all_started, one_starting, unknown };

// Whether every thread the system lists for this process has started.
Threads listed_threads_started() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return Threads::unknown;
  const DWORD self = GetCurrentProcessId();
  Threads result = Threads::all_started;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self && !has_started(entry.th32ThreadID)) {
      result = Threads::one_starting;
      break;
    }
    entry.dwSize = sizeof entry;
  }
  CloseHandle(snapshot);
  return result;
}

void wait_at_exit() {
  if (!wait_for_thread_startups(k_exit_wait_ms)) {
    std::fputs("thread_startup: not every thread of the process was seen to start before exit\n", stderr);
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
    if (g_overflow.load()) return false;
    const Threads listed = listed_threads_started();
    if (listed == Threads::unknown) return false;
    if (listed == Threads::all_started) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
}
