// The texts of a failed download.
#include "http/failure.hpp"

#include "base/numbers.hpp"
#include "http/http_settings.hpp"

std::string exchange_failure_reason(ExchangeFailure failure, const std::string& proxy, const BodyCut& cut) {
  const std::string the_proxy = proxy.empty() ? std::string("the proxy") : "the proxy " + proxy;
  switch (failure) {
    case ExchangeFailure::none:
      return "an answer";
    case ExchangeFailure::connect:
      return proxy.empty() ? "no connection or no response"
                           : "no connection or no response through " + the_proxy;
    case ExchangeFailure::name_not_resolved:
      return "the server's name does not resolve";
    case ExchangeFailure::cannot_connect:
      return "connection refused or the server unreachable";
    case ExchangeFailure::proxy_name_not_resolved:
      return proxy.empty() ? "the proxy's name does not resolve"
                           : "the name of " + the_proxy + " does not resolve";
    case ExchangeFailure::proxy_cannot_connect:
      return the_proxy + " refuses the connection or cannot be reached";
    case ExchangeFailure::time_out:
      return proxy.empty() ? "no whole answer within the time-out"
                           : "no whole answer through " + the_proxy + " within the time-out";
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

bool exchange_failure_is_proxy(ExchangeFailure failure) {
  return failure == ExchangeFailure::proxy_name_not_resolved ||
         failure == ExchangeFailure::proxy_cannot_connect;
}

ExchangeFailure exchange_failure_through_proxy(ExchangeFailure failure, const std::string& proxy) {
  if (proxy.find_first_not_of(' ') == std::string::npos) return failure;
  if (failure == ExchangeFailure::name_not_resolved) return ExchangeFailure::proxy_name_not_resolved;
  if (failure == ExchangeFailure::cannot_connect) return ExchangeFailure::proxy_cannot_connect;
  return failure;
}

std::string http_status_text(int status) { return "HTTP " + std::to_string(status); }

bool http_status_is_error(int status) { return status != 0 && (status < 200 || status > 299); }

std::string download_problem_text(ExchangeFailure failure, int http_status, const std::string& proxy,
                                  const BodyCut& cut) {
  const bool error_status = http_status_is_error(http_status);
  if (failure == ExchangeFailure::none) return error_status ? http_status_text(http_status) : std::string();
  const std::string reason = exchange_failure_reason(failure, proxy, cut);
  return error_status ? reason + " (" + http_status_text(http_status) + ")" : reason;
}
