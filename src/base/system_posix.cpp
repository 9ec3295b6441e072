// System services on POSIX systems: a monotonic clock, nanosleep, no window messages.
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "base/disk.hpp"
#include "base/system.hpp"
#include "base/system_os.hpp"

std::int32_t os_uptime_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // The low 32 bits, as the Windows tick count wraps.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void os_sleep_ms(std::int32_t n) {
  // A pause of 0 ms is none: nanosleep of zero would still wait out the thread's timer
  // slack (about 50 us), longer than the work of a whole list entry.
  if (n == 0) return;
  timespec left{n / 1000, static_cast<long>(n % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void process_events() {}

// No window messages here to dispatch.
bool os_wait_dispatching_ms(std::int32_t n) {
  os_sleep_ms(n);
  return true;
}

Text os_main_executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return disk_core_path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

LocalTime os_local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}
