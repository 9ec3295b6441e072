// WinINet's error codes as the failure kinds of this folder, for its Win32 adapters.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <cstring>

#include "http/failure.hpp"
#include "http/http_settings.hpp"

// Why a WinINet call failed, from GetLastError() right after it.
inline ExchangeFailure failure_of_wininet(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return ExchangeFailure::name_not_resolved;
    case ERROR_INTERNET_CANNOT_CONNECT:
      return ExchangeFailure::cannot_connect;
    case ERROR_INTERNET_TIMEOUT:
      return ExchangeFailure::time_out;
    default:
      return ExchangeFailure::connect;
  }
}

// A number of the answer's head, or none when it has none.
inline DWORD wininet_number(HINTERNET request, DWORD what, DWORD none) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (!HttpQueryInfoA(request, what | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr)) return none;
  return value;
}

inline bool wininet_chunked(HINTERNET request) {
  char coding[64] = "";
  DWORD size = sizeof coding - 1;
  if (!HttpQueryInfoA(request, HTTP_QUERY_TRANSFER_ENCODING, coding, &size, nullptr)) return false;
  coding[size < sizeof coding ? size : sizeof coding - 1] = 0;
  CharLowerA(coding);
  return std::strstr(coding, "chunked") != nullptr;
}

// Whether the body of request came whole, once its reads have ended (received bytes, the last
// read failed or not). WinINet ends the reads of a body cut short of its length as if it had
// come whole, so the count is held against the announced length; a chunked body without its
// last chunk shows only where the client fails the read (Wine's ends it as a whole one).
// False fills cut (when given) with how much came; an answer without a body (204, 304) is whole.
inline bool wininet_body_whole(HINTERNET request, std::int64_t received, bool read_failed, BodyCut* cut) {
  const DWORD status = wininet_number(request, HTTP_QUERY_STATUS_CODE, 0);
  if (status == 204 || status == 304) return true;
  constexpr DWORD k_none = 0xFFFFFFFF;
  const DWORD length = wininet_number(request, HTTP_QUERY_CONTENT_LENGTH, k_none);
  const bool chunked = wininet_chunked(request);
  const bool short_of_length = !chunked && length != k_none && received < static_cast<std::int64_t>(length);
  if (!short_of_length && !(chunked && read_failed)) return true;
  if (cut) *cut = BodyCut{received, chunked ? -1 : static_cast<std::int64_t>(length)};
  return false;
}

// Whether the head of the answer to request (status line and header lines) is longer than
// k_head_limit, asked once the client has taken it in.
inline bool wininet_head_too_large(HINTERNET request) {
  DWORD size = 0;
  if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr)) return false;
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER && static_cast<std::int64_t>(size) > k_head_limit + 1;
}
