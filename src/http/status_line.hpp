// The status line that begins a response's raw headers, "HTTP/1.1 200 OK": whether a
// response came at all, and its status code. The clients, the exchange and every reader of
// the status go through these, written beside the line they read.
#pragma once

#include <string_view>

#include "base/text.hpp"

// The status line of a response, CR LF included: "HTTP/1.1 404 Not Found\r\n".
Text http_status_line(int code, std::string_view reason, std::string_view version = "HTTP/1.1");
// Whether raw headers begin with a status line ("HTTP/"): a response came.
bool http_has_status_line(std::string_view raw_headers);
// The status code of raw headers: three digits after the version and a space, then a space,
// CR or the end; 0 when there is none (no status line, or one without a code of 100 or more).
int http_status_of(std::string_view raw_headers);
