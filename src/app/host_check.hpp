// The host check: whether this installation is the one the library was made for.
#pragma once

#include <cstdint>

#include "base/text.hpp"

inline constexpr std::int64_t k_browser_module_size = 10380800;

// Why the check passed or failed, for the command-line doctor.
struct HostCheckReport {
  bool passed = false;
  Text sentinel;                   // the sentinel found (relative name), empty when none
  std::int64_t browser_size = -1;  // size of the browser module, -1 when missing
};

// Looks at the file system afresh on every call; caches nothing.
bool host_check();
HostCheckReport host_check_report(const Text& run_dir);
