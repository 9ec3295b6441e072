// The HTTP-client seam on libcurl. The handles mirror the Windows client's three levels;
// the request is carried out whole when it is sent, and its body is then read from memory.
// Cookies live in one store for the process (a share handle), which every request uses.
// Nothing thrown in a callback unwinds through curl: the callback ends the transfer and the
// exception is thrown again once curl has returned.
#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/bytes.hpp"
#include "http/client.hpp"
#include "http/curl_easy_posix.hpp"
#include "http/http_settings.hpp"
#include "http/status_line.hpp"

struct ClientHandle {
  enum class Kind { internet, connection, request };
  explicit ClientHandle(Kind k) : kind(k) {}
  Kind kind;
  // internet
  Text agent;
  Text proxy;  // "http://host:port", empty: direct
  std::int32_t timeout_ms = 0;
  bool (*stopped)(std::intptr_t) = nullptr;
  std::intptr_t stop_argument = 0;
  // connection
  Text host;
  std::int32_t port = 80;
  Text user_name, password;
  // request
  Text verb, path, version;
  bool have_response = false;
  Text raw_headers;
  Bytes body;
  std::size_t read_pos = 0;
  std::int64_t limit = 0;
  HeadWatch head;
  bool cut = false;  // the body came short of its announced length, or without its last chunk
  BodyCut cut_figures;
  CURL* easy = nullptr;        // while the request is carried out
  std::exception_ptr failure;  // what a callback threw, for client_send to throw again
};

namespace {

std::mutex g_locks[CURL_LOCK_DATA_LAST];

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) { g_locks[data].lock(); }
void unlock_share(CURL*, curl_lock_data data, void*) { g_locks[data].unlock(); }

// The process-wide cookie store; made on first use and kept for the life of the process.
CURLSH* shared_store() {
  static CURLSH* share = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* s = curl_share_init();
    curl_share_setopt(s, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    return s;
  }();
  return share;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<ClientHandle*>(user);
  const std::size_t n = size * count;
  try {
    if (r->body.empty()) reserve_announced(r->easy, r->body, r->limit);
    // Keep one byte beyond the limit, so that the reader sees the body is too large.
    const std::size_t room = static_cast<std::size_t>(r->limit) + 1 - r->body.size();
    const std::size_t take = n < room ? n : room;
    r->body.insert(r->body.end(), data, data + take);
    return take == n ? n : 0;
  } catch (...) {
    r->failure = std::current_exception();
    return 0;
  }
}

// Ends the transfer once the request's stop check says so.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* r = static_cast<ClientHandle*>(user);
  if (r->stopped == nullptr) return 0;
  try {
    return r->stopped(r->stop_argument) ? 1 : 0;
  } catch (...) {
    r->failure = std::current_exception();
    return 1;
  }
}

// Header lines of the final response, each with CR LF; a new status line (an interim or
// redirect response) starts them afresh.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<ClientHandle*>(user);
  const std::size_t n = size * count;
  if (!r->head.line(std::string_view(data, n))) return 0;  // a head without end is refused
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (http_has_status_line(line)) {
    r->raw_headers.clear();
    r->have_response = true;
  }
  try {
    r->raw_headers.append(line);
    r->raw_headers += "\r\n";
  } catch (...) {
    r->failure = std::current_exception();
    return 0;
  }
  return n;
}

bool starts_with_name(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((line[i] | 0x20) != (name[i] | 0x20)) return false;
  }
  return true;
}

// The header lines as curl takes them. curl drops a line "Name:" with nothing after it, and
// sends "Name;" as "Name:"; lines "Name:" with curl's own names keep curl from adding its own.
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

void append(HeaderList& list, const char* line) {
  if (curl_slist* head = curl_slist_append(list.get(), line)) {
    list.release();
    list.reset(head);
  }
}

HeaderList header_list(const Text& headers, bool post_with_body) {
  HeaderList list;
  bool accept = false, content_type = false;
  std::string_view rest = headers;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    if (line.empty()) continue;
    accept = accept || starts_with_name(line, "Accept");
    content_type = content_type || starts_with_name(line, "Content-Type");
    std::string item(line);
    const std::size_t colon = item.find(':');
    if (colon != std::string::npos && item.find_first_not_of(" \t", colon + 1) == std::string::npos) {
      item.resize(colon);
      item += ';';
    }
    append(list, item.c_str());
  }
  if (!accept) append(list, "Accept:");
  if (post_with_body && !content_type) append(list, "Content-Type:");
  append(list, "Expect:");
  append(list, "Proxy-Connection:");
  return list;
}

bool url_parses(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return false;
  const bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
  curl_url_cleanup(u);
  return ok;
}

Text trimmed(const Text& t) {
  const std::size_t a = t.find_first_not_of(' ');
  if (a == Text::npos) return {};
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

// Whether a cookie text names the attribute (case ignored).
bool has_attribute(const Text& data, std::string_view name) {
  std::size_t pos = data.find(';');
  while (pos != Text::npos) {
    std::size_t start = data.find_first_not_of(" \t", pos + 1);
    if (start == Text::npos) break;
    if (data.size() - start >= name.size() &&
        strncasecmp(data.c_str() + start, name.data(), name.size()) == 0) {
      const std::size_t after = data.find_first_not_of(" \t", start + name.size());
      if (after == Text::npos || data[after] == '=' || data[after] == ';') return true;
    }
    pos = data.find(';', start);
  }
  return false;
}

}  // namespace

CURL* client_new_easy() {
  CURLSH* share = shared_store();
  CURL* e = curl_easy_init();
  if (!e) return nullptr;
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // The receive buffer of the curl command (100 KB rather than the library's 16 KB): a
  // large body in a few reads.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 102400L);
  return e;
}

ClientHandle* client_open(const Text& agent, const Text& proxy_list) {
  shared_store();
  auto* h = new ClientHandle(ClientHandle::Kind::internet);
  h->agent = agent;
  if (proxy_list.rfind("http=", 0) == 0) {
    const Text proxy = trimmed(proxy_list.substr(5));
    if (!proxy.empty()) h->proxy = "http://" + proxy;
  }
  return h;
}

void client_set_timeouts(ClientHandle* internet, std::int32_t ms) {
  if (internet) internet->timeout_ms = ms;
}

void client_set_stop_check(ClientHandle* internet, bool (*stopped)(std::intptr_t), std::intptr_t argument) {
  if (!internet) return;
  internet->stopped = stopped;
  internet->stop_argument = argument;
}

ClientHandle* client_connect(ClientHandle* internet, const Text& host, std::int32_t port,
                             const Text& user_name, const Text& password) {
  if (!internet || host.empty()) return nullptr;
  auto* h = new ClientHandle(ClientHandle::Kind::connection);
  h->agent = internet->agent;
  h->proxy = internet->proxy;
  h->timeout_ms = internet->timeout_ms;
  h->stopped = internet->stopped;
  h->stop_argument = internet->stop_argument;
  h->host = host;
  h->port = port;
  h->user_name = user_name;
  h->password = password;
  return h;
}

ClientHandle* client_open_request(ClientHandle* connection, const Text& verb, const Text& path,
                                  const Text& version) {
  if (!connection) return nullptr;
  auto* h = new ClientHandle(*connection);
  h->kind = ClientHandle::Kind::request;
  h->verb = verb.empty() ? Text("GET") : verb;
  h->path = path;
  h->version = version;
  return h;
}

bool client_send(ClientHandle* r, const Text& headers, const Text& body, ExchangeFailure* why) {
  if (why) *why = ExchangeFailure::connect;
  if (!r) return false;
  const std::unique_ptr<CURL, EasyCleanup> easy(client_new_easy());
  CURL* e = easy.get();
  if (!e) return false;
  r->limit = http_body_limit();
  r->body.clear();
  r->raw_headers.clear();
  r->have_response = false;
  r->read_pos = 0;
  r->head = HeadWatch{};
  r->cut = false;
  r->cut_figures = BodyCut{};

  // The request target goes out byte for byte as given (through a proxy as an absolute
  // URL, as the Windows client sends it); the URL names the server and, when curl can parse
  // it, the path for the cookie engine's matching.
  const std::string server = "http://" + r->host + ":" + std::to_string(r->port);
  const std::string target =
      r->proxy.empty() ? r->path
                       : "http://" + r->host + (r->port == 80 ? "" : ":" + std::to_string(r->port)) + r->path;
  std::string url = server + r->path;
  if (!url_parses(url)) url = server + "/";
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(e, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                   r->version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_USERAGENT, r->agent.c_str());
  curl_easy_setopt(e, CURLOPT_PROXY, r->proxy.c_str());  // "" also ignores *_proxy variables
  if (!r->user_name.empty() || !r->password.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, r->user_name.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, r->password.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);  // answers the server's challenge
  }
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  if (!body.empty()) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
  }
  const HeaderList list = header_list(headers, !body.empty());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
  if (r->timeout_ms > 0) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->timeout_ms));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((r->timeout_ms + 999) / 1000));
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, r);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);

  r->easy = e;
  r->failure = nullptr;
  const CURLcode rc = curl_easy_perform(e);
  r->easy = nullptr;
  if (r->failure) std::rethrow_exception(std::exchange(r->failure, nullptr));
  if (r->head.refused(rc, error)) {
    // A head refused for its size is no answer: nothing of it is kept.
    r->have_response = false;
    r->raw_headers.clear();
    Bytes().swap(r->body);
    if (why) *why = ExchangeFailure::head_too_large;
    return false;
  }
  const bool over_limit = static_cast<std::int64_t>(r->body.size()) > r->limit;
  r->cut = r->have_response && !over_limit && body_was_cut(e, rc, r->body.size(), r->cut_figures);
  if (why) *why = failure_of_curl(rc);
  return rc == CURLE_OK;
}

std::int32_t client_read(ClientHandle* r, std::uint8_t* buf, std::int32_t size) {
  if (!r || size <= 0) return 0;
  const std::size_t left = r->body.size() - r->read_pos;
  const std::size_t n = left < static_cast<std::size_t>(size) ? left : static_cast<std::size_t>(size);
  if (n == 0) {
    Bytes().swap(r->body);  // read to the end: the reader holds its own copy now
    r->read_pos = 0;
    return 0;
  }
  std::memcpy(buf, r->body.data() + r->read_pos, n);
  r->read_pos += n;
  return static_cast<std::int32_t>(n);
}

bool client_query_raw_headers(ClientHandle* r, char* buf, std::uint32_t* size) {
  if (!r || !r->have_response) return false;
  const std::size_t needed = r->raw_headers.size() + 1;
  if (needed > *size) {
    *size = static_cast<std::uint32_t>(needed);
    return false;
  }
  std::memcpy(buf, r->raw_headers.c_str(), needed);
  *size = static_cast<std::uint32_t>(needed - 1);
  return true;
}

bool client_body_whole(ClientHandle* r, std::int64_t, bool, BodyCut* cut) {
  if (!r || !r->cut) return true;
  if (cut) *cut = r->cut_figures;
  return false;
}

std::int64_t client_content_length(ClientHandle* r) {
  // The whole body has come with the request: its length is known, announced or not.
  if (!r || !r->have_response) return -1;
  return static_cast<std::int64_t>(r->body.size());
}

// The cookie goes in as a Set-Cookie line, as if the server at url had sent it: for that
// host and the path "/" unless the cookie names its own. curl keeps no cookie without a
// name; one is kept as a name with an empty value, which servers read alike.
bool client_set_cookie(const Text& url, const Text& name, const Text& data) {
  Text host = url.rfind("http://", 0) == 0 ? url.substr(7) : url;
  host = host.substr(0, host.find_first_of(":/"));
  if (host.empty()) return false;
  Text cookie = name + "=" + data;
  if (name.empty()) {
    const std::size_t end = data.find(';');
    cookie = trimmed(data.substr(0, end)) + "=" + (end == Text::npos ? Text{} : data.substr(end));
  }
  Text line = "Set-Cookie: " + cookie;
  if (!has_attribute(data, "domain")) line += "; domain=" + host;
  if (!has_attribute(data, "path")) line += "; path=/";
  CURL* e = client_new_easy();
  if (!e) return false;
  const bool ok = curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
  curl_easy_cleanup(e);
  return ok;
}

void client_close(ClientHandle* handle) { delete handle; }

// A handle is the request's own memory while curl works on it: only its worker frees it.
bool client_closes_across_threads() { return false; }
