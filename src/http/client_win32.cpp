// The HTTP-client seam on WinINet: each call is the one WinINet call of the same purpose.
// An empty text goes to WinINet as a null pointer (no value given).
#include <windows.h>
#include <wininet.h>

#include "http/client.hpp"
#include "http/status_line.hpp"
#include "http/wininet_errors_win32.hpp"

namespace {

HINTERNET raw(ClientHandle* h) { return reinterpret_cast<HINTERNET>(h); }
ClientHandle* wrap(HINTERNET h) { return reinterpret_cast<ClientHandle*>(h); }
const char* or_null(const Text& t) { return t.empty() ? nullptr : t.c_str(); }

}  // namespace

ClientHandle* client_open(const Text& agent, const Text& proxy_list) {
  const DWORD access = proxy_list.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY;
  return wrap(InternetOpenA(agent.c_str(), access, or_null(proxy_list), nullptr, 0));
}

void client_set_timeouts(ClientHandle* internet, std::int32_t ms) {
  DWORD value = static_cast<DWORD>(ms);
  for (DWORD option :
       {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    InternetSetOptionA(raw(internet), option, &value, sizeof value);
  }
}

// The worker asks between its reads; WinINet's blocking calls give no chance in between.
void client_set_stop_check(ClientHandle*, bool (*)(std::intptr_t), std::intptr_t) {}

ClientHandle* client_connect(ClientHandle* internet, const Text& host, std::int32_t port,
                             const Text& user_name, const Text& password) {
  return wrap(InternetConnectA(raw(internet), host.c_str(), static_cast<INTERNET_PORT>(port),
                               or_null(user_name), or_null(password), INTERNET_SERVICE_HTTP, 0, 0));
}

ClientHandle* client_open_request(ClientHandle* connection, const Text& verb, const Text& path,
                                  const Text& version) {
  return wrap(HttpOpenRequestA(raw(connection), or_null(verb), path.c_str(), version.c_str(), nullptr,
                               nullptr, INTERNET_FLAG_RELOAD, 0));
}

// An answer whose head went over k_head_limit is refused once it has come, as the native
// client refuses it (WinINet itself takes a head of any length, and Wine's reads it to its
// end, however long: see wininet_head_too_large).
bool client_send(ClientHandle* request, const Text& headers, const Text& body, ExchangeFailure* why) {
  void* optional = body.empty() ? nullptr : const_cast<char*>(body.data());
  const bool sent = HttpSendRequestA(raw(request), or_null(headers), static_cast<DWORD>(headers.size()),
                                     optional, static_cast<DWORD>(body.size())) != FALSE;
  const ExchangeFailure failure = sent ? ExchangeFailure::none : failure_of_wininet(GetLastError());
  if (wininet_head_too_large(raw(request))) {
    if (why) *why = ExchangeFailure::head_too_large;
    return false;
  }
  if (why) *why = failure;
  return sent;
}

// Only what has come: a read for more waits until the buffer is full (Wine's client does),
// and a body that trickles in would keep the reader from looking up between its bytes.
std::int32_t client_read(ClientHandle* request, std::uint8_t* buf, std::int32_t size) {
  DWORD available = 0;
  DWORD want = static_cast<DWORD>(size);
  if (InternetQueryDataAvailable(raw(request), &available, 0, 0) && available > 0 && available < want) {
    want = available;
  }
  DWORD n = 0;
  if (!InternetReadFile(raw(request), buf, want, &n)) return -1;
  return static_cast<std::int32_t>(n);
}

bool client_body_whole(ClientHandle* request, std::int64_t received, bool read_failed, BodyCut* cut) {
  return wininet_body_whole(raw(request), received, read_failed, cut);
}

// Without a response some versions of the client give a bare CR LF instead of failing:
// headers without a status line count as none.
bool client_query_raw_headers(ClientHandle* request, char* buf, std::uint32_t* size) {
  DWORD length = *size;
  const bool ok = HttpQueryInfoA(raw(request), HTTP_QUERY_RAW_HEADERS_CRLF, buf, &length, nullptr) != FALSE;
  *size = length;
  return ok && http_has_status_line(std::string_view(buf, length));
}

std::int64_t client_content_length(ClientHandle* request) {
  DWORD length = 0;
  DWORD size = sizeof length;
  if (!HttpQueryInfoA(raw(request), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size,
                      nullptr))
    return -1;
  return length;
}

bool client_set_cookie(const Text& url, const Text& name, const Text& data) {
  return InternetSetCookieA(url.c_str(), or_null(name), data.c_str()) != FALSE;
}

void client_close(ClientHandle* handle) { InternetCloseHandle(raw(handle)); }

// WinINet documents it: a handle closed from another thread ends the call blocked on it,
// which fails. (Wine's client lets the call go on until the peer sends or closes.)
bool client_closes_across_threads() { return true; }
