// The settings of the HTTP layer.
#include "http/http_settings.hpp"

#include <atomic>

namespace {
// Atomic, so threads read and set it without a lock.
std::atomic<std::int64_t> g_body_limit{k_default_body_limit};
std::atomic<std::int32_t> g_download_deadline_ms{k_default_download_deadline_ms};
}  // namespace

// With -5 stored as 0, a single body byte is over the limit.
void http_set_body_limit(std::int64_t bytes) { g_body_limit = bytes < 0 ? 0 : bytes; }

std::int64_t http_body_limit() { return g_body_limit; }

// A running download keeps the deadline it read earlier.
void http_set_download_deadline_ms(std::int32_t ms) {
  g_download_deadline_ms = ms > 0 ? ms : k_default_download_deadline_ms;
}

std::int32_t http_download_deadline_ms() { return g_download_deadline_ms; }
