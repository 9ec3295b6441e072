// One-call download on WinINet: GET with HTTP/1.0 through the system's proxy settings,
// always from the server and stored in no cache. The internet handle is opened on first use
// and kept for the life of the process.
#include <windows.h>
#include <wininet.h>

#include <mutex>

#include "http/download.hpp"
#include "http/http_settings.hpp"
#include "http/worker.hpp"

namespace {

// The client's own time-outs: the download runs on the host's user-interface thread.
constexpr DWORD k_timeout_ms = 30000;
constexpr DWORD k_largest_buffer = 102400;
constexpr DWORD k_unknown_length_buffer = 10240;

std::mutex g_internet_mutex;
HINTERNET g_internet = nullptr;

HINTERNET internet_handle() {
  std::lock_guard<std::mutex> lock(g_internet_mutex);
  if (!g_internet) {
    g_internet = InternetOpenA(k_agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (g_internet) {
      DWORD value = k_timeout_ms;
      for (DWORD option :
           {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
        InternetSetOptionA(g_internet, option, &value, sizeof value);
      }
    }
  }
  return g_internet;
}

struct UrlParts {
  bool secure = false;
  INTERNET_PORT port = 0;
  Text host, user_name, password, object;  // object: path and query
};

Text part(const char* p, DWORD n) { return p ? Text(p, n) : Text{}; }

// The parts of an absolute http or https URL; false when it does not split.
bool split_url(const Text& url, UrlParts& parts) {
  URL_COMPONENTSA c{};
  c.dwStructSize = sizeof c;
  c.dwSchemeLength = c.dwHostNameLength = c.dwUserNameLength = c.dwPasswordLength = 1;
  c.dwUrlPathLength = c.dwExtraInfoLength = 1;
  if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &c)) return false;
  if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
  parts.secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  parts.port = c.nPort;
  parts.host = part(c.lpszHostName, c.dwHostNameLength);
  parts.user_name = part(c.lpszUserName, c.dwUserNameLength);
  parts.password = part(c.lpszPassword, c.dwPasswordLength);
  parts.object = part(c.lpszUrlPath, c.dwUrlPathLength) + part(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (parts.object.empty()) parts.object = "/";
  return !parts.host.empty();
}

// The announced length, or 0 when there is none.
DWORD content_length(HINTERNET request) {
  DWORD length = 0;
  DWORD size = sizeof length;
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
    return 0;
  }
  return length;
}

// Closes a request or connection handle on every way out, a failed allocation too.
struct ClosesHandle {
  HINTERNET handle;
  explicit ClosesHandle(HINTERNET h) : handle(h) {}
  ClosesHandle(const ClosesHandle&) = delete;
  ClosesHandle& operator=(const ClosesHandle&) = delete;
  ~ClosesHandle() {
    if (handle) InternetCloseHandle(handle);
  }
};

}  // namespace

Bytes http_download(const Text& url) {
  if (url.empty()) return {};
  UrlParts parts;
  if (!split_url(url.substr(0, url.find('#')), parts)) return {};

  HINTERNET internet = internet_handle();
  if (!internet) return {};
  const ClosesHandle connection_handle{InternetConnectA(internet, parts.host.c_str(), parts.port,
                                                        parts.user_name.c_str(), parts.password.c_str(),
                                                        INTERNET_SERVICE_HTTP, 0, 0)};
  HINTERNET connection = connection_handle.handle;
  if (!connection) return {};
  INTERNET_PROXY_INFO proxy{};
  proxy.dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG;
  InternetSetOptionA(internet, INTERNET_OPTION_PROXY, &proxy, sizeof proxy);
  char empty[] = "";
  InternetSetOptionA(connection, INTERNET_OPTION_PROXY_USERNAME, empty, 0);
  InternetSetOptionA(connection, INTERNET_OPTION_PROXY_PASSWORD, empty, 0);

  const char* accept_types[] = {"Accept: */* \r\n", nullptr};
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  // Declared after the connection: closed before it.
  const ClosesHandle request_handle{
      HttpOpenRequestA(connection, "GET", parts.object.c_str(), "HTTP/1.0", nullptr, accept_types, flags, 0)};
  HINTERNET request = request_handle.handle;
  if (!request) return {};
  static const char k_extra_headers[] = "Accept: */*\r\n\r\n";
  if (!HttpSendRequestA(request, k_extra_headers, sizeof k_extra_headers - 1, nullptr, 0)) return {};

  const std::int64_t limit = http_body_limit();
  const DWORD announced = content_length(request);
  if (announced > limit) return {};
  DWORD buffer_size = announced > 0 ? announced + 1 : k_unknown_length_buffer;
  if (buffer_size > k_largest_buffer || buffer_size == 0) buffer_size = k_largest_buffer;
  Bytes buffer(buffer_size);
  Bytes body;
  body.reserve(announced);
  for (;;) {
    DWORD n = 0;
    if (!InternetReadFile(request, buffer.data(), buffer_size, &n) || n == 0) break;
    if (static_cast<std::int64_t>(body.size() + n) > limit) {
      body = Bytes{};
      break;
    }
    body.insert(body.end(), buffer.begin(), buffer.begin() + n);
  }
  return body;
}
