// Why a download or an exchange brought no body, and the words in which the command-line tool
// and the log say it: the texts live here only.
#pragma once

#include <cstdint>
#include <string>

#include "base/messages.hpp"

enum class ExchangeFailure {
  none,                     // a body came
  connect,                  // no response: the server closed without one, or the request was not made
  name_not_resolved,        // the server's name does not resolve
  cannot_connect,           // the connection was refused, or the server cannot be reached
  proxy_name_not_resolved,  // through a proxy: the proxy's own name does not resolve
  proxy_cannot_connect,     // through a proxy: it refuses the connection or cannot be reached
  time_out,                 // no whole answer before the time-out or the deadline
  too_large,                // the body went over http_body_limit()
  empty,                    // a response without a body
  cut,                      // the body ended short of its announced length, or chunked without its last chunk
  head_too_large,           // the answer's head (status and header lines) went over k_head_limit
};

// How much of a body came before it was cut: its announced length, or -1 for a chunked body.
struct BodyCut {
  std::int64_t received = 0;
  std::int64_t announced = -1;
};

// Why a body did not come, in a few words, in the language in force or the one given
// ("connection refused or the server unreachable").
// Given the proxy the request went through, the words name it, and a request that brought no
// answer is told as one through it ("no whole answer through the proxy 10.0.0.1:8080 within
// the time-out"): a failure of the proxy is never told as one of the server. A cut body says
// how much of it came ("the body was cut short: received 1,000 of 2,000 bytes").
std::string exchange_failure_reason(ExchangeFailure failure, const std::string& proxy = {},
                                    const BodyCut& cut = {});
std::string exchange_failure_reason(ExchangeFailure failure, const std::string& proxy, const BodyCut& cut,
                                    Language language);
// Whether a failure is the proxy's own.
bool exchange_failure_is_proxy(ExchangeFailure failure);
// A failure of a request made through a proxy (not empty, not spaces alone) as the proxy's:
// the client's "name not resolved" and "cannot connect" are about the proxy then.
ExchangeFailure exchange_failure_through_proxy(ExchangeFailure failure, const std::string& proxy);

// A status that an answer came with, as the messages show it: "HTTP 404".
std::string http_status_text(int status);
// A status line came, and its status is not one of success (2xx).
bool http_status_is_error(int status);

// What went wrong with a download, in a few words: why no body came, with the error status
// of the response when it had one ("an empty body (HTTP 404)"), or else the error status
// that the body came with ("HTTP 404"); empty when neither.
std::string download_problem_text(ExchangeFailure failure, int http_status, const std::string& proxy = {},
                                  const BodyCut& cut = {});
std::string download_problem_text(ExchangeFailure failure, int http_status, const std::string& proxy,
                                  const BodyCut& cut, Language language);
