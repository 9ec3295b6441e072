// One HTTP request on a worker thread, waited for with a time-out while the calling thread
// keeps dispatching its window messages.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "http/failure.hpp"
#include "http/http_settings.hpp"  // the body limit
#include "http/status_line.hpp"

struct ExchangeOptions {
  Text verb;   // empty: GET
  Text proxy;  // host:port, empty: direct
  Text user_name;
  Text password;
  Text request_headers;                // extra lines, each ending in CR LF
  Text body;                           // for POST
  std::int32_t timeout_s = 0;          // 0 or less: the default time-out (90 seconds)
  Text* response_headers = nullptr;    // receives the raw headers when given
  ExchangeFailure* failure = nullptr;  // receives why the body is empty, when given
  BodyCut* cut = nullptr;              // receives how much of a cut body came, when given
  int* http_status = nullptr;          // receives the response's status code; 0 when no status line came
};

// The response body; empty on failure or time-out.
Bytes timed_http_exchange(const Text& url, const ExchangeOptions& options = {});

// The time-out of an exchange whose caller gives none: 90 seconds, unless a test build of
// the plug-in shortens it; 0 or less restores 90.
void http_set_default_timeout_s(std::int32_t seconds);
std::int32_t http_default_timeout_s();
