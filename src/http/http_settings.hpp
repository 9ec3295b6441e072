// The settings of the HTTP layer that every part of it shares: the agent text it sends, the
// limit on a response body and the deadline of a one-call download.
#pragma once

#include <cstdint>

inline constexpr char k_agent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// A response body larger than this ends the exchange (or the download) as a failure, so that
// memory stays bounded.
inline constexpr std::int64_t k_default_body_limit = 64LL * 1024 * 1024;
void http_set_body_limit(std::int64_t bytes);  // a negative limit counts as 0
std::int64_t http_body_limit();

// The longest head of an answer (status line and header lines) either client takes: libcurl's
// own bound, kept by the Win32 client too.
inline constexpr std::int64_t k_head_limit = 300 * 1024;

// The longest a one-call download lasts, whatever the server does: the download runs on the
// host's user-interface thread. Tests shorten it; 0 or less restores the default.
inline constexpr std::int32_t k_default_download_deadline_ms = 90000;
void http_set_download_deadline_ms(std::int32_t ms);
std::int32_t http_download_deadline_ms();
