// The settings of the HTTP layer.
#include "http/http_settings.hpp"

#include <atomic>

namespace {
std::atomic<std::int64_t> g_body_limit{k_default_body_limit};
}  // namespace

void http_set_body_limit(std::int64_t bytes) { g_body_limit = bytes < 0 ? 0 : bytes; }

std::int64_t http_body_limit() { return g_body_limit; }
