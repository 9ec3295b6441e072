// One HTTP request on a worker thread, waited for with a time-out while the calling thread
// keeps dispatching its window messages.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "http/http_settings.hpp"  // the body limit

// Why an exchange brought no body.
enum class ExchangeFailure {
  none,       // a body came
  connect,    // no connection, the request not made, or no response
  time_out,   // no end within the time-out: the worker was given up on
  too_large,  // the body went over http_body_limit()
  empty,      // a response without a body
};

struct ExchangeOptions {
  Text verb;             // empty: GET
  Text proxy;            // host:port, empty: direct
  Text user_name;
  Text password;
  Text request_headers;  // extra lines, each ending in CR LF
  Text body;             // for POST
  std::int32_t timeout_s = 0;        // 0 or less: the default time-out (90 seconds)
  Text* response_headers = nullptr;  // receives the raw headers when given
  ExchangeFailure* failure = nullptr;  // receives why the body is empty, when given
};

// The response body; empty on failure or time-out.
Bytes timed_http_exchange(const Text& url, const ExchangeOptions& options = {});

// Why an exchange brought no body, in a few words ("no answer within the time-out").
const char* exchange_failure_reason(ExchangeFailure failure);

// The status code of raw response headers ("HTTP/1.1 200 OK" first), 0 when there is none.
int http_status_of(const Text& raw_headers);

// The time-out of an exchange whose caller gives none: 90 seconds, unless a test build of
// the plug-in shortens it; 0 or less restores 90.
void http_set_default_timeout_s(std::int32_t seconds);
