// The run directory's writer lock.
#include "base/run_lock.hpp"

#include "base/system.hpp"

namespace {
constexpr std::uint32_t k_retry_ms = 100;
}  // namespace

Status RunLock::acquire(const Text& run_dir, std::int32_t wait_ms, const std::function<void()>& on_wait) {
  release();
  DiskFile f = k_no_disk_file;
  const Status opened = disk_lock_open(text_join({run_dir, k_run_lock_file}), f);
  if (!opened.ok()) return opened;
  Status locked = disk_lock_try(f);
  if (locked.code == StatusCode::in_use && wait_ms > 0) {
    // Held by another writer: said once, then tried again until the bound has passed.
    if (on_wait) on_wait();
    const auto bound = static_cast<std::uint32_t>(wait_ms);
    const std::int32_t start = uptime_ms();
    std::uint32_t slept = 0;  // ends the wait even under a test clock that stands still
    for (;;) {
      // Unsigned difference: right across the counter's wrap.
      const std::uint32_t waited =
          static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start);
      const std::uint32_t passed = waited > slept ? waited : slept;
      if (passed >= bound) break;
      const std::uint32_t pause = bound - passed < k_retry_ms ? bound - passed : k_retry_ms;
      sleep_ms(static_cast<std::int32_t>(pause));
      slept += pause;
      locked = disk_lock_try(f);
      if (locked.code != StatusCode::in_use) break;
    }
  }
  if (!locked.ok()) {
    disk_close(f);
    return locked;
  }
  file_ = f;
  return locked;
}

void RunLock::release() {
  if (file_ == k_no_disk_file) return;
  disk_close(file_);  // closing gives the lock back
  file_ = k_no_disk_file;
}

Status RunLock::probe(const Text& run_dir) { return disk_lock_probe(text_join({run_dir, k_run_lock_file})); }
