// The fault injector: counts the passes of every fault point and throws std::bad_alloc at
// the pass a point was armed for.
#include "support/fault_injector.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

namespace {

// Keeps, for each fault point, a count of its passes and a 64-bit mask of the passes that are to
// fail. Running code calls fault_point, which counts the pass and throws if its bit is set; the
// bits come from fault_arm or from the environment. The environment is read once, by whichever of
// fault_point, fault_arm and fault_disarm_all runs first.
struct Named {
  const char* name;
  FaultPoint point;
};
constexpr Named k_points[] = {
    {"list_text", FaultPoint::list_text},           {"body_piece", FaultPoint::body_piece},
    {"catalogue_text", FaultPoint::catalogue_text}, {"cycle_thread_start", FaultPoint::cycle_thread_start},
    {"menu_command", FaultPoint::menu_command},     {"catalogue_list", FaultPoint::catalogue_list},
};
constexpr int k_count = sizeof k_points / sizeof k_points[0];

constexpr int k_most_passes = 64;

struct PointState {
  std::atomic<int> passes{0};
  std::atomic<std::uint64_t> failing{0};  // bit n - 1: pass n fails

  void arm(int pass) {
    // Pass 3 sets bit 2, the value 4. Passes outside 1 to 64 are ignored, since a shift by 64 or
    // more is undefined.
    if (pass >= 1 && pass <= k_most_passes) failing.fetch_or(std::uint64_t{1} << (pass - 1));
  }
};
PointState g_points[k_count];
std::atomic<int> g_thrown{0};
std::once_flag g_from_environment;

PointState& state_of(FaultPoint point) { return g_points[static_cast<int>(point) % k_count]; }

// "name=pass,name=pass" from ZURADED_FAULTS; unknown names are ignored.
void arm_from_environment() {
  const char* list = std::getenv("ZURADED_FAULTS");
  if (list == nullptr) return;
  std::string rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string{} : rest.substr(comma + 1);
    const std::size_t eq = item.find('=');
    const std::string name = item.substr(0, eq);
    // An item without "=" means pass 1; text that is no number gives 0, which arm ignores.
    const int pass = eq == std::string::npos ? 1 : std::atoi(item.c_str() + eq + 1);
    for (const Named& n : k_points) {
      if (name == n.name) state_of(n.point).arm(pass);
    }
  }
}

}  // namespace

static_assert(static_cast<int>(FaultPoint::catalogue_list) + 1 == k_count, "every fault point has a name");

void fault_point(FaultPoint point) {
  std::call_once(g_from_environment, arm_from_environment);
  PointState& s = state_of(point);
  const int pass = s.passes.fetch_add(1) + 1;
  if (pass > k_most_passes) return;
  const std::uint64_t bit = std::uint64_t{1} << (pass - 1);
  // fetch_and returns the mask from before the bit was cleared, so one atomic step both tests the
  // arm and uses it up.
  if ((s.failing.fetch_and(~bit) & bit) != 0) {
    g_thrown.fetch_add(1);
    throw std::bad_alloc();
  }
}

void fault_arm(FaultPoint point, int pass) {
  std::call_once(g_from_environment, arm_from_environment);
  PointState& s = state_of(point);
  // Counted from the passes so far: after 5 passes, an arm for 2 fails the 7th.
  s.arm(s.passes.load() + (pass > 0 ? pass : 1));
}

void fault_disarm_all() {
  // The environment is read before the clearing; otherwise the next fault_point could arm its
  // faults after this call.
  std::call_once(g_from_environment, arm_from_environment);
  for (PointState& s : g_points) {
    s.failing = 0;
    s.passes = 0;
  }
  g_thrown = 0;
}

int fault_passes(FaultPoint point) { return state_of(point).passes.load(); }

int fault_thrown() { return g_thrown.load(); }
