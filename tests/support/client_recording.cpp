// The recording adapter of the HTTP-client seam (see client_recording.hpp).
#include "support/client_recording.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "http/client.hpp"

// Stands in for an HTTP client by writing calls down as lines of text and answering from one
// scripted response. A handle carries just its kind and, for a request, how far the body has been
// read, so each request reads the body from its start. The script, the calls and the cookies share
// one mutex, and the test's hook runs with it released. Handles are allocated when opened and
// belong to the caller until client_close deletes them.
struct ClientHandle {
  enum class Kind { internet, connection, request } kind;
  std::size_t read_at = 0;  // request: bytes of the body read so far
};

namespace {

std::mutex g_mutex;
ScriptedResponse g_response;
std::vector<std::string> g_calls;
std::vector<CookieCall> g_cookies;

// Records the call, then runs the test's hook outside the lock.
void record(const std::string& call) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(call);
    // Copied under the lock and called without it, so the hook may itself read the calls or reset
    // the script; g_mutex is not recursive, and doing that under the lock would deadlock.
    hook = g_response.on_call;
  }
  if (hook) hook(call);
}

const char* kind_name(ClientHandle::Kind k) {
  switch (k) {
    case ClientHandle::Kind::internet:
      return "internet";
    case ClientHandle::Kind::connection:
      return "connection";
    case ClientHandle::Kind::request:
      return "request";
  }
  return "?";
}

}  // namespace

void recording_client_reset(const ScriptedResponse& response) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_response = response;
  g_calls.clear();
  g_cookies.clear();
}

std::vector<std::string> recording_client_calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<CookieCall> recording_client_cookies() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_cookies;
}

ClientHandle* client_open(const Text& agent, const Text& proxy_list) {
  record("open " + agent + " proxy=" + proxy_list);
  return new ClientHandle{ClientHandle::Kind::internet};
}

void client_set_timeouts(ClientHandle*, std::int32_t ms) { record("timeouts " + std::to_string(ms)); }

// Like the Windows client, it hands the body over read by read and leaves the asking to the
// reader.
void client_set_stop_check(ClientHandle*, bool (*)(std::intptr_t), std::intptr_t) { record("stop check"); }

ClientHandle* client_connect(ClientHandle*, const Text& host, std::int32_t port, const Text& user_name,
                             const Text& password) {
  record("connect " + host + " " + std::to_string(port) + " user=" + user_name + " password=" + password);
  return new ClientHandle{ClientHandle::Kind::connection};
}

ClientHandle* client_open_request(ClientHandle*, const Text& verb, const Text& path, const Text& version) {
  record("request " + verb + " " + path + " " + version);
  return new ClientHandle{ClientHandle::Kind::request};
}

bool client_send(ClientHandle*, const Text& headers, const Text& body, ExchangeFailure* why) {
  if (why) *why = ExchangeFailure::none;
  record("send headers=" + headers + " body=" + body);
  return true;
}

std::int32_t client_read(ClientHandle* request, std::uint8_t* buf, std::int32_t size) {
  std::string piece;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::size_t at = std::min(request->read_at, g_response.body.size());
    piece = g_response.body.substr(at, static_cast<std::size_t>(size));
    request->read_at += piece.size();
  }
  // Recorded after the handle's last use: a hook may hold the read until the exchange that
  // gives up has closed (and freed) the handle, as WinINet lets a blocked call end.
  record("read");
  std::memcpy(buf, piece.data(), piece.size());
  return static_cast<std::int32_t>(piece.size());
}

bool client_query_raw_headers(ClientHandle*, char* buf, std::uint32_t* size) {
  record("headers");
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string& h = g_response.raw_headers;
  if (h.empty()) return false;
  // The terminator needs room too: 20 characters in a buffer of 20 fail and set size to 21. On
  // success size is the length without the terminator.
  if (h.size() + 1 > *size) {
    *size = static_cast<std::uint32_t>(h.size() + 1);
    return false;
  }
  std::memcpy(buf, h.c_str(), h.size() + 1);
  *size = static_cast<std::uint32_t>(h.size());
  return true;
}

// As WinINet: the exchange that gives up closes the handles itself.
bool client_closes_across_threads() { return true; }

// The recorded answer always comes whole.
bool client_body_whole(ClientHandle*, std::int64_t, bool, BodyCut*) { return true; }

std::int64_t client_content_length(ClientHandle*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<std::int64_t>(g_response.body.size());
}

bool client_set_cookie(const Text& url, const Text& name, const Text& data) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Stored before the call is recorded, so that the hook for the cookie line already finds it in
    // the list.
    g_cookies.push_back({url, name, data});
  }
  record("cookie");
  return true;
}

void client_close(ClientHandle* handle) {
  record(std::string("close ") + kind_name(handle->kind));
  delete handle;
}
