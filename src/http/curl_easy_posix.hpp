// libcurl handles on the process-wide cookie store, for the POSIX adapters of this folder.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "http/failure.hpp"

// Cleans up an easy handle held by a std::unique_ptr.
struct EasyCleanup {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};

// A new easy handle that uses the shared cookie store with the cookie engine on; null on
// failure. The caller cleans it up.
CURL* client_new_easy();

// Makes room at once for the body that the response announces (at most limit + 1 bytes), so
// that a large body is neither copied nor held twice while it grows.
inline void reserve_announced(CURL* e, Bytes& body, std::int64_t limit) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
    body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, limit + 1)));
  }
}

// Why a transfer that curl ended with rc failed, as far as the failure kinds tell it apart.
inline ExchangeFailure failure_of_curl(CURLcode rc) {
  switch (rc) {
    case CURLE_OK:
      return ExchangeFailure::none;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ExchangeFailure::name_not_resolved;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ExchangeFailure::proxy_name_not_resolved;
    case CURLE_COULDNT_CONNECT:
      return ExchangeFailure::cannot_connect;
    case CURLE_OPERATION_TIMEDOUT:
      return ExchangeFailure::time_out;
    default:
      return ExchangeFailure::connect;
  }
}
