// One-call download on libcurl: GET with HTTP/1.0, the system's proxy settings from the
// environment (curl's default), curl's own "Accept: */*", no cache, the process's cookies.
// curl's overall time-out is the download's deadline.
#include <curl/curl.h>
#include <time.h>

#include <exception>
#include <memory>

#include "base/fault.hpp"
#include "http/curl_easy_posix.hpp"
#include "http/download.hpp"
#include "http/http_settings.hpp"
#include "http/worker.hpp"

namespace {

// The client's own time-outs: the download runs on the host's user-interface thread.
constexpr long k_timeout_s = 30;

struct Sink {
  Bytes body;
  std::int64_t limit;
  CURL* easy;
  HeadWatch head;
  bool too_large = false;
  std::exception_ptr failure;  // thrown again once curl has returned, never through curl
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  try {
    fault_point(FaultPoint::body_piece);
    if (sink->body.empty()) reserve_announced(sink->easy, sink->body, sink->limit);
    if (static_cast<std::int64_t>(sink->body.size() + n) > sink->limit) {
      sink->too_large = true;
      return 0;
    }
    sink->body.insert(sink->body.end(), data, data + n);
    return n;
  } catch (...) {
    sink->failure = std::current_exception();
    return 0;
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  return sink->head.line(std::string_view(data, n)) ? n : 0;
}

// An absolute http or https URL with a host.
bool splits(const Text& url) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  ok = ok && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
       curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != 0 &&
       (Text(scheme) == "http" || Text(scheme) == "https");
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(u);
  return ok;
}

std::int64_t monotonic_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The body and why it is empty, with the response's status and how much of a cut body came.
Bytes download(const Text& url, ExchangeFailure& failure, int& status, BodyCut& cut) {
  failure = ExchangeFailure::connect;
  if (url.empty() || !splits(url)) return {};
  CURL* e = client_new_easy();
  if (!e) return {};
  const std::unique_ptr<CURL, EasyCleanup> easy(e);
  Sink sink{{}, http_body_limit(), e, {}, false, nullptr};
  const std::int32_t deadline_ms = http_download_deadline_ms();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(e, CURLOPT_USERAGENT, k_agent);
  curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);  // credentials of the URL on a challenge
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, k_timeout_s);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, k_timeout_s);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline_ms));
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(sink.limit));  // by the announced length
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &sink);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  const std::int64_t start = monotonic_us();
  const CURLcode rc = curl_easy_perform(e);
  const std::int64_t took_us = monotonic_us() - start;
  long code = 0;
  if (curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) status = static_cast<int>(code);
  if (sink.failure) std::rethrow_exception(sink.failure);
  if (sink.head.refused(rc, error)) {
    status = 0;  // no answer taken
    failure = ExchangeFailure::head_too_large;
    return {};
  }
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    failure = ExchangeFailure::too_large;
    return {};
  }
  // The deadline gives nothing. curl's timer may end the transfer a little before the
  // deadline by this clock: a time-out in the last second counts as the deadline.
  if (rc == CURLE_OPERATION_TIMEDOUT && took_us >= (std::int64_t{deadline_ms} - 1000) * 1000) {
    failure = ExchangeFailure::time_out;
    return {};
  }
  // A body short of its announced length, or chunked without its last chunk, gives nothing;
  // one that ends with the connection, announcing no length, is the body, whatever ended it.
  if (body_was_cut(e, rc, sink.body.size(), cut)) {
    failure = ExchangeFailure::cut;
    return {};
  }
  if (!sink.body.empty()) {
    failure = ExchangeFailure::none;
  } else if (rc == CURLE_OK) {
    failure = ExchangeFailure::empty;
  } else {
    failure = failure_of_curl(rc);
  }
  return std::move(sink.body);
}

}  // namespace

Bytes http_download_system(const Text& url, ExchangeFailure& failure, int& status, BodyCut& cut) {
  return download(url, failure, status, cut);
}
