// Threads on Win32. Every thread holds a reference to the module that contains this code
// from before it starts until it ends, and gives it back with FreeLibraryAndExitThread: a
// host that unloads the library while a thread runs leaves the code mapped until then.
// Nothing here ever terminates a thread, and nothing a routine throws leaves its thread.
#include <windows.h>

#include <new>

#include "base/contain.hpp"
#include "base/threads.hpp"

struct WaitableThread {
  HANDLE handle;
};

namespace {

// What a new thread needs; the thread frees it.
struct Start {
  HMODULE module;
  void (*plain)();
  bool (*routine)(std::intptr_t);
  std::intptr_t argument;
};

HMODULE own_module_reference() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&own_module_reference), &module)) {
    return nullptr;
  }
  return module;
}

DWORD WINAPI thread_main(LPVOID p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  DWORD code = 0;
  // A routine contains its own failures; what still escapes one ends its thread here, with
  // the exit code of a routine that failed, instead of unwinding into the system's frames.
  contained([&] {
    if (start.plain != nullptr) {
      start.plain();
    } else {
      code = start.routine(start.argument) ? 1 : 0;
    }
  });
  if (start.module != nullptr) FreeLibraryAndExitThread(start.module, code);
  return code;
}

HANDLE start_thread(const Start& what) {
  auto* start = new (std::nothrow) Start(what);
  if (start == nullptr) return nullptr;
  start->module = own_module_reference();
  const HMODULE module = start->module;
  const HANDLE h = CreateThread(nullptr, 0, &thread_main, start, 0, nullptr);
  if (h == nullptr) {
    if (module != nullptr) FreeLibrary(module);
    delete start;
  }
  return h;
}

}  // namespace

bool thread_start(void (*routine)()) {
  if (routine == nullptr) return false;
  const HANDLE h = start_thread({nullptr, routine, nullptr, 0});
  if (h == nullptr) return false;
  CloseHandle(h);
  return true;
}

WaitableThread* waitable_thread_start(bool (*routine)(std::intptr_t), std::intptr_t argument) {
  if (routine == nullptr) return nullptr;
  // Made before the thread starts: once it runs, it owns its argument, and a failure here
  // afterwards would leave the caller unable to tell.
  auto* t = new (std::nothrow) WaitableThread{nullptr};
  if (t == nullptr) return nullptr;
  t->handle = start_thread({nullptr, nullptr, routine, argument});
  if (t->handle == nullptr) {
    delete t;
    return nullptr;
  }
  return t;
}

WaitResult waitable_thread_wait(WaitableThread* t, std::int32_t ms) {
  if (t == nullptr) return WaitResult::failed;
  const DWORD wait = ms < 0 ? 0 : static_cast<DWORD>(ms);
  switch (MsgWaitForMultipleObjects(1, &t->handle, FALSE, wait, QS_ALLEVENTS)) {
    case WAIT_OBJECT_0:
      return WaitResult::ended;
    case WAIT_OBJECT_0 + 1:
      return WaitResult::message;
    case WAIT_TIMEOUT:
      return WaitResult::timed_out;
    default:
      return WaitResult::failed;
  }
}

void waitable_thread_release(WaitableThread* t) {
  if (t == nullptr) return;
  CloseHandle(t->handle);
  delete t;
}
