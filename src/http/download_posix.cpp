// One-call download on libcurl: GET with HTTP/1.0, the system's proxy settings from the
// environment (curl's default), curl's own "Accept: */*", no cache, the process's cookies.
#include <curl/curl.h>

#include <exception>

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
  bool too_large = false;
  std::exception_ptr failure;  // thrown again once curl has returned, never through curl
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  try {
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

}  // namespace

Bytes http_download(const Text& url) {
  if (url.empty() || !splits(url)) return {};
  CURL* e = client_new_easy();
  if (!e) return {};
  Sink sink{{}, http_body_limit(), e, false, nullptr};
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
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(sink.limit));  // by the announced length
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_perform(e);  // a failure mid-body leaves what was read
  curl_easy_cleanup(e);
  if (sink.failure) std::rethrow_exception(sink.failure);
  if (sink.too_large) return {};
  return std::move(sink.body);
}
