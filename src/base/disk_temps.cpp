// The names of the replacement's temporaries.
#include "base/disk_temps.hpp"

#include <cstdio>

namespace {

// Decimal digits as the C library prints an unsigned number: at least one, no leading zero
// unless the number is 0, at most ten. Moves `at` past them; -1 when there are none.
long long read_number(std::string_view s, std::size_t& at) {
  const std::size_t from = at;
  long long value = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - from < 10) {
    value = value * 10 + (s[at] - '0');
    ++at;
  }
  if (at == from || (s[from] == '0' && at - from > 1) || value > 0xFFFFFFFFLL) return -1;
  return value;
}

}  // namespace

std::string disk_temp_name(const std::string& target, unsigned long process, unsigned counter) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lu-%u.tmp", process, counter);
  return target + suffix;
}

long long disk_temp_process(std::string_view name, std::string_view target_name) {
  constexpr std::string_view k_end = ".tmp";
  if (target_name.empty() || name.size() <= target_name.size() + 1 ||
      name.substr(0, target_name.size()) != target_name || name[target_name.size()] != '.')
    return -1;
  std::size_t at = target_name.size() + 1;
  const long long process = read_number(name, at);
  if (process <= 0 || at >= name.size() || name[at] != '-') return -1;
  ++at;
  if (read_number(name, at) < 0 || name.substr(at) != k_end) return -1;
  return process;
}
