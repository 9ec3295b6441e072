// Threads on POSIX systems: std::thread, detached; the waiter and the thread share a small
// state that whichever of them finishes last frees. No messages ever wake a wait here.
// Nothing a routine throws leaves its thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "base/contain.hpp"
#include "base/threads.hpp"

struct WaitableThread {
  std::mutex mutex;
  std::condition_variable ended_cv;
  bool ended = false;
  std::atomic<int> holders{2};  // the waiter and the thread
};

namespace {

void let_go(WaitableThread* t) {
  if (t->holders.fetch_sub(1) == 1) delete t;
}

}  // namespace

bool thread_start(void (*routine)()) {
  if (routine == nullptr) return false;
  try {
    std::thread([routine] { contained(routine); }).detach();
    return true;
  } catch (...) {
    return false;
  }
}

WaitableThread* waitable_thread_start(bool (*routine)(std::intptr_t), std::intptr_t argument) {
  if (routine == nullptr) return nullptr;
  auto* t = new (std::nothrow) WaitableThread;
  if (t == nullptr) return nullptr;
  try {
    std::thread([t, routine, argument] {
      contained([&] { routine(argument); });
      {
        std::lock_guard lock(t->mutex);
        t->ended = true;
        t->ended_cv.notify_all();
      }
      let_go(t);
    }).detach();
  } catch (...) {
    delete t;
    return nullptr;
  }
  return t;
}

WaitResult waitable_thread_wait(WaitableThread* t, std::int32_t ms) {
  if (t == nullptr) return WaitResult::failed;
  std::unique_lock lock(t->mutex);
  const bool ended =
      t->ended_cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [t] { return t->ended; });
  return ended ? WaitResult::ended : WaitResult::timed_out;
}

void waitable_thread_release(WaitableThread* t) {
  if (t != nullptr) let_go(t);
}
