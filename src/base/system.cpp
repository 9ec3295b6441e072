// System services: the parts that are the same on every system.
#include "base/system.hpp"

#include <atomic>
#include <mutex>

#include "base/disk.hpp"
#include "base/system_os.hpp"

namespace {

// Sends clock and sleep calls to a test's hook when one is set and to the os_ functions otherwise,
// and keeps the process's run directory behind a mutex. Both setters hand the directory to the
// disk adapter while they still hold that mutex, so concurrent setters cannot leave the two with
// different directories.
std::atomic<std::int32_t (*)()> g_uptime_hook{nullptr};
std::atomic<void (*)(std::int32_t)> g_sleep_hook{nullptr};
std::atomic<std::int32_t (*)(std::int32_t)> g_wait_hook{nullptr};

struct RunDirectory {
  std::mutex mutex;
  Text path;
};
// Never destroyed, so that a thread still running at exit can read it.
RunDirectory& run_dir() {
  static RunDirectory* d = new RunDirectory;
  return *d;
}

}  // namespace

std::int32_t uptime_ms() {
  // Loaded once, so the pointer tested is the one called even if the hooks change in between.
  const auto hook = g_uptime_hook.load();
  return hook != nullptr ? hook() : os_uptime_ms();
}

void sleep_ms(std::int32_t n) {
  if (n < 0) n = 0;
  const auto hook = g_sleep_hook.load();
  if (hook != nullptr) {
    hook(n);
  } else {
    os_sleep_ms(n);
  }
}

bool wait_dispatching_ms(std::int32_t n) {
  if (n < 0) n = 0;
  const auto hook = g_sleep_hook.load();
  if (hook == nullptr) return os_wait_dispatching_ms(n);
  hook(n);
  // A hooked wait dispatches no messages and never reports a quit.
  return true;
}

void set_clock_hooks(const ClockHooks& hooks) {
  g_uptime_hook.store(hooks.uptime_ms);
  g_sleep_hook.store(hooks.sleep_ms);
  g_wait_hook.store(hooks.wait_ms);
}

std::int32_t timed_wait_ms(std::int32_t ms) {
  const auto hook = g_wait_hook.load();
  return hook != nullptr ? hook(ms) : ms;
}

Text run_directory() {
  RunDirectory& d = run_dir();
  std::lock_guard lock(d.mutex);
  // The copy is made before the lock is released, so a later change cannot touch the caller's
  // text.
  return d.path;
}

void set_run_directory(const Text& dir) {
  RunDirectory& d = run_dir();
  std::lock_guard lock(d.mutex);
  d.path = dir;
  disk_set_run_directory(dir, {});
}

void set_run_directory_from_system(const std::string& system_dir) {
  RunDirectory& d = run_dir();
  std::lock_guard lock(d.mutex);
  d.path = disk_core_path(system_dir);
  disk_set_run_directory(d.path, system_dir);
}

void run_directory_release() {
  RunDirectory& d = run_dir();
  std::unique_lock lock(d.mutex, std::try_to_lock);
  // Swapping with an empty temporary gives the memory back, which clear() need not do.
  if (lock.owns_lock()) Text().swap(d.path);
}

Text main_executable_path() { return os_main_executable_path(); }

Text directory_of(const Text& path) {
  // A backslash that is the second byte of a double-byte character is no separator.
  std::size_t cut = Text::npos;
  // Walks from the front, since a byte alone does not tell whether it is a second byte.
  // "C:\a\b.txt" is cut at index 4 and gives "C:\a".
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x80) {
      // Together with the loop's own step this passes both bytes: in 0x81 0x5C the 0x5C is not
      // taken for a backslash.
      ++i;
    } else if (c == '\\' || c == '/') {
      cut = i;
    }
  }
  return cut == Text::npos ? Text{} : path.substr(0, cut);
}

bool file_exists(const Text& path) { return !path.empty() && disk_exists(path); }

std::int64_t file_size(const Text& path) { return path.empty() ? -1 : disk_size(path); }

Text path_from_system(const std::string& system_path) { return disk_core_path(system_path); }

LocalTime local_time_now() { return os_local_time(); }
