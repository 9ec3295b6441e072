// The settings of the HTTP layer that every part of it shares: the agent text it sends and
// the limit on a response body.
#pragma once

#include <cstdint>

inline constexpr char k_agent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// A response body larger than this ends the exchange (or the download) as a failure, so that
// memory stays bounded.
inline constexpr std::int64_t k_default_body_limit = 64LL * 1024 * 1024;
void http_set_body_limit(std::int64_t bytes);  // a negative limit counts as 0
std::int64_t http_body_limit();
