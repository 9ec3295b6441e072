// One-call download on WinINet: GET with HTTP/1.0 through the system's proxy settings,
// always from the server and stored in no cache. The internet handle is opened on first use
// and kept for the life of the process.
//
// The request runs on a thread of its own, which the caller (the host's user-interface thread)
// waits for until the deadline while it keeps dispatching its messages. WinINet's own
// time-outs cannot be the deadline: Wine ignores them, and closing a handle from another
// thread does not end a blocked call there either. A download whose deadline has passed is
// abandoned, never terminated (terminating a thread can leave a lock of the heap or the
// loader held inside the host process): its thread works on a job of its own, stops at its
// next read and drops what it read; one blocked in a read ends when the server closes or,
// on Windows, at the client's receive time-out.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "base/fault.hpp"
#include "base/system.hpp"
#include "base/threads.hpp"
#include "http/download.hpp"
#include "http/http_settings.hpp"
#include "http/wininet_errors_win32.hpp"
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
    // The system's proxy settings from the start: a handle opened direct and switched to them
    // later would make its first connection direct.
    g_internet = InternetOpenA(k_agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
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

// The response's status code, 0 when no status line came.
int status_code(HINTERNET request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr))
    return 0;
  return static_cast<int>(code);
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

// One download, shared by the thread that makes it and the caller that waits for it. Until
// the thread has ended only it touches the results; the caller reads them only then.
struct DownloadJob {
  UrlParts parts;
  std::int64_t limit = 0;
  std::atomic<bool> abandoned{false};  // the caller has stopped waiting
  Bytes body;
  ExchangeFailure failure = ExchangeFailure::connect;
  int status = 0;
  BodyCut cut;
  std::exception_ptr thrown;  // what fetch threw
};

// The request and its body, on the download's own thread.
void fetch(DownloadJob& job) {
  const UrlParts& parts = job.parts;
  HINTERNET internet = internet_handle();
  if (!internet) return;
  const ClosesHandle connection_handle{InternetConnectA(internet, parts.host.c_str(), parts.port,
                                                        parts.user_name.c_str(), parts.password.c_str(),
                                                        INTERNET_SERVICE_HTTP, 0, 0)};
  HINTERNET connection = connection_handle.handle;
  if (!connection) {
    job.failure = failure_of_wininet(GetLastError());
    return;
  }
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
  if (!request) {
    job.failure = failure_of_wininet(GetLastError());
    return;
  }
  static const char k_extra_headers[] = "Accept: */*\r\n\r\n";
  if (!HttpSendRequestA(request, k_extra_headers, sizeof k_extra_headers - 1, nullptr, 0)) {
    job.failure = failure_of_wininet(GetLastError());
    return;
  }
  if (wininet_head_too_large(request)) {  // refused as the native client refuses it
    job.failure = ExchangeFailure::head_too_large;
    return;
  }
  job.status = status_code(request);

  const DWORD announced = content_length(request);
  if (announced > job.limit) {
    job.failure = ExchangeFailure::too_large;
    return;
  }
  DWORD buffer_size = announced > 0 ? announced + 1 : k_unknown_length_buffer;
  if (buffer_size > k_largest_buffer || buffer_size == 0) buffer_size = k_largest_buffer;
  Bytes buffer(buffer_size);
  Bytes body;
  body.reserve(announced);
  bool read_failed = false;
  for (;;) {
    if (job.abandoned) return;  // nobody waits for it
    // Only what has come: a read for more waits until the buffer is full (Wine's client
    // does), and a body that trickles in would keep an abandoned download reading that long.
    DWORD available = 0;
    DWORD want = buffer_size;
    if (InternetQueryDataAvailable(request, &available, 0, 0) && available > 0 && available < want) {
      want = available;
    }
    DWORD n = 0;
    if (!InternetReadFile(request, buffer.data(), want, &n)) {
      read_failed = true;
      break;
    }
    if (n == 0) break;
    if (static_cast<std::int64_t>(body.size() + n) > job.limit) {
      job.failure = ExchangeFailure::too_large;
      return;
    }
    fault_point(FaultPoint::body_piece);
    body.insert(body.end(), buffer.begin(), buffer.begin() + n);
  }
  if (!wininet_body_whole(request, static_cast<std::int64_t>(body.size()), read_failed, &job.cut)) {
    job.failure = ExchangeFailure::cut;
    return;
  }
  if (!body.empty()) {
    job.failure = ExchangeFailure::none;
  } else if (job.status != 0) {
    job.failure = ExchangeFailure::empty;
  }
  job.body = std::move(body);
}

// The thread's routine; it holds the job as long as it runs. What fetch throws (memory ran
// out) goes to the caller, as if the download had run on the caller's thread.
bool run_fetch(std::intptr_t argument) {
  const std::unique_ptr<std::shared_ptr<DownloadJob>> job(
      reinterpret_cast<std::shared_ptr<DownloadJob>*>(argument));
  try {
    fetch(**job);
  } catch (...) {
    (*job)->thrown = std::current_exception();
  }
  return true;
}

// The body and why it is empty, with the response's status and how much of a cut body came.
Bytes download(const Text& url, ExchangeFailure& failure, int& status, BodyCut& cut) {
  failure = ExchangeFailure::connect;
  if (url.empty()) return {};
  const auto job = std::make_shared<DownloadJob>();
  if (!split_url(url.substr(0, url.find('#')), job->parts)) return {};
  job->limit = http_body_limit();

  auto handed = std::make_unique<std::shared_ptr<DownloadJob>>(job);
  const std::unique_ptr<WaitableThread, WaitableThreadRelease> thread(
      waitable_thread_start(run_fetch, reinterpret_cast<std::intptr_t>(handed.get())));
  if (!thread) return {};
  handed.release();  // the thread's own now

  // The deadline bounds the whole download, however many messages come meanwhile. (Unsigned
  // differences of the tick count: right across its wrap.)
  const DWORD deadline_ms = static_cast<DWORD>(http_download_deadline_ms());
  const DWORD start = GetTickCount();
  WaitResult result = WaitResult::timed_out;
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    if (waited >= deadline_ms) {
      result = WaitResult::timed_out;
      break;
    }
    result = waitable_thread_wait(thread.get(), static_cast<std::int32_t>(deadline_ms - waited));
    if (result != WaitResult::message) break;
    process_events();
  }
  if (result != WaitResult::ended) {
    job->abandoned = true;
    failure = result == WaitResult::timed_out ? ExchangeFailure::time_out : ExchangeFailure::connect;
    return {};
  }
  if (job->thrown) std::rethrow_exception(job->thrown);
  failure = job->failure;
  status = job->status;
  cut = job->cut;
  return std::move(job->body);
}

}  // namespace

Bytes http_download_system(const Text& url, ExchangeFailure& failure, int& status, BodyCut& cut) {
  return download(url, failure, status, cut);
}
