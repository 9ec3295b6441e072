// One writer at a time per run directory. Whoever writes the terminal's data files (the
// store, for each list it writes; a repair) holds this lock: an operating-system lock of
// the first byte of the file zuraded.lock of our own in the run directory (LockFileEx on
// Win32, a record lock on POSIX, which is what Wine makes of LockFileEx: the native tool
// and the Win32 programs under Wine see each other's lock). Readers take no lock and no
// data file is locked, so the terminal's own reads are never held up. The lock goes with
// the holder: a process that ends or is killed gives it back.
#pragma once

#include <cstdint>
#include <functional>

#include "base/disk.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

// Relative to the run directory. The file stays once made: removing it would let a writer
// that opened it before the removal and one that created it anew hold two different locks.
inline constexpr char k_run_lock_file[] = "\\zuraded.lock";
// How long a writer waits for the lock at most: longer than the longest store of a list
// (8,000 entries at 30 ms).
inline constexpr std::int32_t k_run_lock_wait_ms = 600000;

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock of run_dir. While another writer holds it, calls on_wait once (to say
  // that it waits) and tries again every 100 ms until wait_ms have passed, then gives
  // in_use. The wait goes through sleep_ms and uptime_ms, so tests that hook the clock wait
  // no real time. Other failures (a run directory that is missing or not writable, a link
  // in place of the lock file) come back at once with their reason.
  // A failed attempt, at once or after its wait, leaves nothing open.
  Status acquire(const Text& run_dir, std::int32_t wait_ms, const std::function<void()>& on_wait = {});
  // What acquire(run_dir, 0) would give now, making and changing nothing: ok, in_use while
  // another writer holds the lock, or why it cannot be had (for a dry run, and for check).
  static Status probe(const Text& run_dir);
  void release();
  bool held() const { return file_ != k_no_disk_file; }

 private:
  DiskFile file_ = k_no_disk_file;
};
