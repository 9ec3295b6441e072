// The texts of a failed download.
#include "http/failure.hpp"

#include "base/messages.hpp"
#include "base/numbers.hpp"
#include "http/http_settings.hpp"

std::string exchange_failure_reason(ExchangeFailure failure, const std::string& proxy, const BodyCut& cut,
                                    Language language) {
  const bool named = !proxy.empty();
  const MessageValues values = {{"proxy", proxy},
                                {"limit", group_digits(failure == ExchangeFailure::head_too_large
                                                           ? static_cast<long long>(k_head_limit)
                                                           : static_cast<long long>(http_body_limit()))},
                                {"received", group_digits(cut.received)},
                                {"announced", group_digits(cut.announced)}};
  Msg id = Msg::fail_empty;
  switch (failure) {
    case ExchangeFailure::none:
      id = Msg::fail_answer;
      break;
    case ExchangeFailure::connect:
      id = named ? Msg::fail_connect_through : Msg::fail_connect;
      break;
    case ExchangeFailure::name_not_resolved:
      id = Msg::fail_name_not_resolved;
      break;
    case ExchangeFailure::cannot_connect:
      id = Msg::fail_cannot_connect;
      break;
    case ExchangeFailure::proxy_name_not_resolved:
      id = named ? Msg::fail_proxy_name_not_resolved_named : Msg::fail_proxy_name_not_resolved;
      break;
    case ExchangeFailure::proxy_cannot_connect:
      id = named ? Msg::fail_proxy_cannot_connect_named : Msg::fail_proxy_cannot_connect;
      break;
    case ExchangeFailure::time_out:
      id = named ? Msg::fail_time_out_through : Msg::fail_time_out;
      break;
    case ExchangeFailure::too_large:
      id = Msg::fail_too_large;
      break;
    case ExchangeFailure::cut:
      id = cut.announced < 0 ? Msg::fail_cut_chunked : Msg::fail_cut;
      break;
    case ExchangeFailure::head_too_large:
      id = Msg::fail_head_too_large;
      break;
    case ExchangeFailure::empty:
      break;
  }
  return message(id, language, values);
}

std::string exchange_failure_reason(ExchangeFailure failure, const std::string& proxy, const BodyCut& cut) {
  return exchange_failure_reason(failure, proxy, cut, message_language());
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

// 0 (no status line) is no error; 204 gives false, 304 true.
bool http_status_is_error(int status) { return status != 0 && (status < 200 || status > 299); }

std::string download_problem_text(ExchangeFailure failure, int http_status, const std::string& proxy,
                                  const BodyCut& cut, Language language) {
  const bool error_status = http_status_is_error(http_status);
  if (failure == ExchangeFailure::none) return error_status ? http_status_text(http_status) : std::string();
  const std::string reason = exchange_failure_reason(failure, proxy, cut, language);
  return error_status ? message(Msg::fail_with_status, language,
                                {{"reason", reason}, {"status", http_status_text(http_status)}})
                      : reason;
}

std::string download_problem_text(ExchangeFailure failure, int http_status, const std::string& proxy,
                                  const BodyCut& cut) {
  return download_problem_text(failure, http_status, proxy, cut, message_language());
}
