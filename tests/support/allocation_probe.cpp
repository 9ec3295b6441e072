// The allocation probe: replaces the program's operator new and delete. Each block carries
// its size, and whether a watched thread allocated it, in a header in front of it.
#include "support/allocation_probe.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Sends the replaced operators new and delete through one pair, allocate and release, which keep a
// total of live bytes and, for blocks of a watched thread, a live count and its peak. The counters
// are atomics because several threads may allocate at once. A test can also stop one allocation:
// it arms a size, waits until a thread sits in hold_here, then releases it, in that order. The
// gate's mutex and condition variable carry both signals.
constexpr std::size_t k_header = 16;  // keeps the alignment that malloc gives

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_watched_live{0};
std::atomic<std::int64_t> g_watched_peak{0};
thread_local bool t_watched = false;
std::atomic<std::size_t> g_block_at_least{0};  // 0: block nothing

struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool holding = false;
  bool released = false;
};
Gate& gate() {
  static Gate* g = new Gate;  // never destroyed: used by allocations at exit
  return *g;
}

void hold_here() {
  Gate& g = gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  g.holding = true;
  g.cv.notify_all();
  g.cv.wait_for(lock, std::chrono::seconds(30), [&g] { return g.released; });
  // Cleared so that a wait in a later round does not take this hold for its own.
  g.holding = false;
}

void* allocate(std::size_t n) {
  std::size_t at_least = g_block_at_least.load();
  // The exchange disarms the probe before the hold, so a single thread is stopped and others can
  // still allocate meanwhile. Armed at 1000, a request for 999 bytes passes and one for 1000
  // stops.
  if (at_least != 0 && n >= at_least && g_block_at_least.compare_exchange_strong(at_least, 0)) hold_here();
  auto* p = static_cast<unsigned char*>(std::malloc(n + k_header));
  if (p == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  *reinterpret_cast<std::size_t*>(p + sizeof(std::size_t)) = t_watched ? 1 : 0;
  g_live += static_cast<std::int64_t>(n);
  if (t_watched) {
    const std::int64_t now = g_watched_live += static_cast<std::int64_t>(n);
    std::int64_t peak = g_watched_peak.load();
    // A failed exchange reloads peak, so the loop ends once now is stored or another thread has
    // stored at least as much.
    while (now > peak && !g_watched_peak.compare_exchange_weak(peak, now)) {
    }
  }
  return p + k_header;
}

void release(void* q) noexcept {
  if (q == nullptr) return;
  auto* p = static_cast<unsigned char*>(q) - k_header;
  const auto n = static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(p));
  g_live -= n;
  // The mark in the header decides, not the freeing thread, so a watched block freed elsewhere or
  // after heap_watch_stop is still subtracted.
  if (*reinterpret_cast<std::size_t*>(p + sizeof(std::size_t)) != 0) g_watched_live -= n;
  std::free(p);
}

}  // namespace

std::int64_t live_heap_bytes() { return g_live.load(); }

void heap_watch_this_thread() {
  g_watched_live = 0;
  g_watched_peak = 0;
  t_watched = true;
}
std::int64_t heap_watch_peak() { return g_watched_peak.load(); }
void heap_watch_stop() { t_watched = false; }

void block_next_allocation(std::size_t min_bytes) {
  Gate& g = gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    // Cleared before the size is armed: a true left from the last round would let the next held
    // allocation straight through.
    g.released = false;
  }
  g_block_at_least = min_bytes;
}

bool wait_for_blocked_allocation() {
  Gate& g = gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  return g.cv.wait_for(lock, std::chrono::seconds(30), [&g] { return g.holding; });
}

void release_blocked_allocation() {
  Gate& g = gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.released = true;
  g.cv.notify_all();
}

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
