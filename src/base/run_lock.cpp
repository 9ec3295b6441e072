// The run directory's writer lock.
#include "base/run_lock.hpp"

#include "base/system.hpp"

namespace {
constexpr std::int32_t k_retry_ms = 100;
}  // namespace

Status RunLock::acquire(const Text& run_dir, std::int32_t wait_ms, const std::function<void()>& on_wait) {
  release();
  DiskFile f = k_no_disk_file;
  const Status opened = disk_lock_open(text_join({run_dir, k_run_lock_file}), f);
  if (!opened.ok()) return opened;
  const std::uint32_t bound = static_cast<std::uint32_t>(wait_ms < 0 ? 0 : wait_ms);
  const std::int32_t start = uptime_ms();
  std::uint32_t slept = 0;  // ends the wait even under a test clock that stands still
  bool told = false;
  for (;;) {
    const Status locked = disk_lock_try(f);
    if (locked.ok()) {
      file_ = f;
      return locked;
    }
    // Unsigned difference: right across the counter's wrap.
    const std::uint32_t waited = static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start);
    if (locked.code != StatusCode::in_use || waited >= bound || slept >= bound) {
      disk_close(f);
      return locked;
    }
    if (!told) {
      told = true;
      if (on_wait) on_wait();
    }
    const std::uint32_t left = bound - (waited > slept ? waited : slept);
    const std::uint32_t pause = left < k_retry_ms ? left : k_retry_ms;
    sleep_ms(static_cast<std::int32_t>(pause));
    slept += pause;
  }
}

void RunLock::release() {
  if (file_ == k_no_disk_file) return;
  disk_close(file_);  // closing gives the lock back
  file_ = k_no_disk_file;
}
