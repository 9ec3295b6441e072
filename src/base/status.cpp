// Status reasons: the parts that are the same on every system.
#include "base/status.hpp"

namespace {

Msg status_message(StatusCode code) {
  switch (code) {
    case StatusCode::ok:
      return Msg::status_no_error;
    case StatusCode::not_found:
      return Msg::status_not_found;
    case StatusCode::denied:
      return Msg::status_denied;
    case StatusCode::in_use:
      return Msg::status_in_use;
    case StatusCode::no_space:
      return Msg::status_no_space;
    case StatusCode::refused_link:
      return Msg::status_refused_link;
    case StatusCode::exists:
      return Msg::status_exists;
    case StatusCode::not_a_file:
      return Msg::status_not_a_file;
    case StatusCode::other:
      break;
  }
  return Msg::status_unexpected;
}

}  // namespace

const char* status_reason(StatusCode code, Language language) { return text(status_message(code), language); }

const char* status_reason(StatusCode code) { return status_reason(code, message_language()); }

std::string status_text(const Status& status, Language language) {
  const char* reason = status_reason(status.code, language);
  if (status.system_error == 0) return reason;
  return message(Msg::status_system_error, language,
                 {{"reason", reason}, {"number", std::to_string(status.system_error)}});
}

std::string status_text(const Status& status) { return status_text(status, message_language()); }
