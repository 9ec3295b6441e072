// Status reasons: the parts that are the same on every system.
#include "base/status.hpp"

// Turns a Status into words for a report: a fixed phrase chosen by its kind, to which status_text
// adds the system's number unless that is 0.
const char* status_reason(StatusCode code) {
  switch (code) {
    case StatusCode::ok:
      return "no error";
    case StatusCode::not_found:
      return "not found";
    case StatusCode::denied:
      return "permission denied";
    case StatusCode::in_use:
      return "in use by another program";
    case StatusCode::no_space:
      return "no space left on the disk";
    case StatusCode::refused_link:
      return "refused: the path is a link";
    case StatusCode::exists:
      return "already exists";
    case StatusCode::not_a_file:
      return "not a plain file";
    // Leaves the switch for the return below, which also answers a value outside the enumeration.
    // With no default label, compilers that check enum switches can warn of a new kind without a
    // phrase.
    case StatusCode::other:
      break;
  }
  return "unexpected error";
}

std::string status_text(const Status& status) {
  std::string text = status_reason(status.code);
  if (status.system_error != 0) text += " (system error " + std::to_string(status.system_error) + ")";
  return text;
}
