// The texts of a failed download.
#include "http/failure.hpp"

#include "base/numbers.hpp"
#include "http/http_settings.hpp"

std::string exchange_failure_reason(ExchangeFailure failure, const BodyCut& cut) {
  switch (failure) {
    case ExchangeFailure::none:
      return "an answer";
    case ExchangeFailure::connect:
      return "no connection or no response";
    case ExchangeFailure::name_not_resolved:
      return "the server's name does not resolve";
    case ExchangeFailure::cannot_connect:
      return "connection refused or the server unreachable";
    case ExchangeFailure::time_out:
      return "no whole answer within the time-out";
    case ExchangeFailure::too_large:
      return "a body over the limit of " + group_digits(http_body_limit()) + " bytes";
    case ExchangeFailure::cut:
      return cut.announced < 0 ? "the chunked body was cut short: received " + group_digits(cut.received) +
                                     " bytes, without its last chunk"
                               : "the body was cut short: received " + group_digits(cut.received) + " of " +
                                     group_digits(cut.announced) + " bytes";
    case ExchangeFailure::head_too_large:
      return "header lines over the limit of " + group_digits(k_head_limit) + " bytes";
    case ExchangeFailure::empty:
      break;
  }
  return "an empty body";
}

std::string http_status_text(int status) { return "HTTP " + std::to_string(status); }

bool http_status_is_error(int status) { return status != 0 && (status < 200 || status > 299); }

std::string download_problem_text(ExchangeFailure failure, int http_status, const BodyCut& cut) {
  const bool error_status = http_status_is_error(http_status);
  if (failure == ExchangeFailure::none) return error_status ? http_status_text(http_status) : std::string();
  const std::string reason = exchange_failure_reason(failure, cut);
  return error_status ? reason + " (" + http_status_text(http_status) + ")" : reason;
}
