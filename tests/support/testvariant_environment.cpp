// The plug-in's test variant only: what a test run asks of it through the environment, taken
// when the library is loaded.
//   ZURADED_EXCHANGE_TIMEOUT_S=N   every download of the fetch cycle gives up after N seconds
// (ZURADED_FAULTS arms the fault points: see fault_injector.hpp.)
#include <cstdlib>

#include "http/exchange.hpp"

namespace {

[[maybe_unused]] const bool g_taken = [] {
  if (const char* s = std::getenv("ZURADED_EXCHANGE_TIMEOUT_S")) http_set_default_timeout_s(std::atoi(s));
  return true;
}();

}  // namespace
