// libcurl handles on the process-wide cookie store, for the POSIX adapters of this folder.
#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "http/failure.hpp"
#include "http/http_settings.hpp"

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

// The head of an answer as curl hands its lines over (status line and header lines, a new
// status line for each interim or redirected answer): refused over k_head_limit, and told
// apart afterwards from a head that curl itself refused (a line over its own bound).
struct HeadWatch {
  std::int64_t bytes = 0;
  bool ended = false;      // the blank line after the header lines has come
  bool too_large = false;  // refused here

  // One line as curl hands it over, with its line end; false refuses the answer.
  bool line(std::string_view text) {
    bytes += static_cast<std::int64_t>(text.size());
    ended = text == "\r\n" || text == "\n";
    if (bytes > k_head_limit) too_large = true;
    return !too_large;
  }
  // After the transfer ended with rc (and curl's error text): whether the answer was refused
  // for its head, here or by curl, which gives out-of-memory for a header line over its bound
  // and a receive error for a head over its total.
  bool refused(CURLcode rc, const char* error) const {
    if (too_large) return true;
    if (ended || bytes == 0) return false;
    return rc == CURLE_OUT_OF_MEMORY || (rc == CURLE_RECV_ERROR && std::strstr(error, "header") != nullptr);
  }
};

// Whether the answer's body was cut: the transfer ended before the announced length came or,
// chunked, before the last chunk (curl's partial-file error). cut receives how much came.
inline bool body_was_cut(CURL* e, CURLcode rc, std::size_t received, BodyCut& cut) {
  long code = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
  if (code == 204 || code == 304) return false;  // answers without a body
  curl_off_t length = -1;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  struct curl_header* coding = nullptr;
  const bool chunked = curl_easy_header(e, "Transfer-Encoding", 0, CURLH_HEADER, -1, &coding) == CURLHE_OK &&
                       std::strstr(coding->value, "chunked") != nullptr;
  const bool short_of_length = length >= 0 && static_cast<curl_off_t>(received) < length;
  if (rc != CURLE_PARTIAL_FILE && !short_of_length && !(chunked && rc != CURLE_OK)) return false;
  cut.received = static_cast<std::int64_t>(received);
  cut.announced = chunked ? -1 : static_cast<std::int64_t>(length);
  return true;
}
