// The status line of a response, made and read.
#include "http/status_line.hpp"

#include <string>

namespace {
// Joins a status line from its parts and reads the code back, with 0 standing for any line that
// does not parse.
constexpr std::string_view k_version_start = "HTTP/";
}  // namespace

Text http_status_line(int code, std::string_view reason, std::string_view version) {
  return text_join({version, " ", std::to_string(code), " ", reason, "\r\n"});
}

bool http_has_status_line(std::string_view raw_headers) {
  return raw_headers.substr(0, k_version_start.size()) == k_version_start;
}

int http_status_of(std::string_view raw_headers) {
  if (!http_has_status_line(raw_headers)) return 0;
  const std::size_t space = raw_headers.find(' ');
  // In "HTTP/1.1 200" the space is at 8 and the digits at 9 to 11, so 12 characters just suffice.
  if (space == std::string_view::npos || space + 4 > raw_headers.size()) return 0;
  int code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (raw_headers[i] < '0' || raw_headers[i] > '9') return 0;
    code = code * 10 + (raw_headers[i] - '0');
  }
  // The size is tested first, so headers ending at the third digit are not read past their end;
  // "2000" gives 0.
  const bool ends =
      space + 4 == raw_headers.size() || raw_headers[space + 4] == ' ' || raw_headers[space + 4] == '\r';
  return ends && code >= 100 ? code : 0;
}
