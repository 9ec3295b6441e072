// Why a download or an exchange brought no body, and the words in which the command-line tool
// and the log say it: the texts live here only.
#pragma once

#include <string>

enum class ExchangeFailure {
  none,               // a body came
  connect,            // no response: the server closed without one, or the request was not made
  name_not_resolved,  // the server's name (or the proxy's) does not resolve
  cannot_connect,     // the connection was refused, or the server cannot be reached
  time_out,           // no whole answer before the time-out or the deadline
  too_large,          // the body went over http_body_limit()
  empty,              // a response without a body
};

// Why a body did not come, in a few words ("connection refused or the server unreachable").
std::string exchange_failure_reason(ExchangeFailure failure);

// A status that an answer came with, as the messages show it: "HTTP 404".
std::string http_status_text(int status);
// A status line came, and its status is not one of success (2xx).
bool http_status_is_error(int status);

// What went wrong with a download, in a few words: why no body came, with the error status
// of the response when it had one ("an empty body (HTTP 404)"), or else the error status
// that the body came with ("HTTP 404"); empty when neither.
std::string download_problem_text(ExchangeFailure failure, int http_status);
