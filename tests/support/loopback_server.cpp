// The loopback HTTP server of the tests: one accepting thread and one thread per connection,
// all joined when the server goes. One request per connection; every answer closes it.
#include "support/loopback_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket k_no_socket = INVALID_SOCKET;
void close_socket(Socket s) { closesocket(s); }
constexpr int k_shut_send = SD_SEND;
constexpr int k_send_flags = 0;
#else
using Socket = int;
constexpr Socket k_no_socket = -1;
void close_socket(Socket s) { ::close(s); }
constexpr int k_shut_send = SHUT_WR;
// On POSIX a send to a socket whose peer has closed raises SIGPIPE by default, which would end the
// whole test process. With this flag the send just fails, and send_all returns false.
constexpr int k_send_flags = MSG_NOSIGNAL;
#endif

constexpr int k_slice_ms = 20;          // how often waiting threads look at the stop flag
constexpr int k_idle_limit_ms = 30000;  // a client that sends nothing for this long is dropped
// 16 MiB, tested before each further read, so the bytes held can pass it by one read of up to
// 16384. In serve, a head that grows past it has its connection closed unrecorded, while a body
// that does is recorded and answered as far as it came.
constexpr std::size_t k_max_request = 16 << 20;

// Waits until s is readable; false on time-out or error.
bool readable(Socket s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Whole seconds and the rest in microseconds: 20 ms gives {0, 20000}, 1500 ms gives {1, 500000}.
  // With 0 the select only polls, which trickle relies on.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

// Pieces of at most 1 MiB keep the length within an int. A send may take fewer bytes than offered,
// so only the n taken are dropped from the view. On false, part of the data may already have gone
// out.
bool send_all(Socket s, std::string_view data) {
  while (!data.empty()) {
    const int chunk = data.size() > (1 << 20) ? (1 << 20) : static_cast<int>(data.size());
    const int n = static_cast<int>(send(s, data.data(), chunk, k_send_flags));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Compares ASCII letters without regard to case, since header names may come in either:
// "Content-Length: 5" matches "content-length:".
bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = line[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// The caller passes the length of the full body, so close_mid_body can announce more than it
// sends. Chunked coding wins over no_length, and the two framing headers never appear together.
std::string status_head(const LoopbackResponse& r, std::size_t body_length) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
  for (const std::string& h : r.headers) head += h + "\r\n";
  if (r.chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  } else if (!r.no_length) {
    head += "Content-Length: " + std::to_string(body_length) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  return head;
}

// The file of a request path under the root; false without a root, for a path with "..",
// or when there is no such file.
bool read_root_file(const std::string& root, const std::string& path, std::string& content) {
  // The path is appended to root as it stands, so it has to start with '/'. A ".." is refused
  // anywhere, even inside a name such as "/a..b".
  if (root.empty() || path.empty() || path[0] != '/' || path.find("..") != std::string::npos) return false;
  std::error_code error;
  if (!std::filesystem::is_regular_file(root + path, error)) return false;
  std::ifstream in(root + path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  content = out.str();
  return true;
}

// The body in chunks of 700 bytes, with the last chunk (of size 0) unless cut.
std::string chunked(std::string_view body, bool last_chunk = true) {
  // A body of 1500 bytes becomes pieces of 700, 700 and 100 with the sizes 2bc, 2bc and 64 in hex.
  // An empty body gives the last chunk alone, or nothing when that is left out.
  std::string out;
  constexpr std::size_t k_chunk = 700;
  for (std::size_t at = 0; at < body.size(); at += k_chunk) {
    const std::string_view piece = body.substr(at, k_chunk);
    std::ostringstream size;
    size << std::hex << piece.size();
    out += size.str() + "\r\n";
    out.append(piece);
    out += "\r\n";
  }
  if (last_chunk) out += "0\r\n\r\n";
  return out;
}

}  // namespace

// The state shared by the accepting thread, the connection threads and the test's own calls.
// listener and port are set before the first thread starts and are read without the lock; the
// fields from stopping on are guarded by mutex. Each connection runs serve, which records the
// request, picks a response and lets respond send it and close the socket. The threads use this
// object by address, so it must outlive them, which the destructor's joins ensure.
struct LoopbackServer::Impl {
  Socket listener = k_no_socket;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::map<std::string, std::vector<LoopbackResponse>> responses;
  std::map<std::string, std::size_t> served;  // how many of a sequence were served
  std::vector<RecordedRequest> requests;
  std::string root;
  std::function<void(const RecordedRequest&)> observer;
  std::function<void(const RecordedRequest&)> answered_observer;
  int trickles_closed = 0;
  mutable std::condition_variable trickle_cv;

  struct Connection {
    std::thread thread;
    // Shared by this record and the thread's lambda, and set as the thread's last step, so
    // accept_loop can tell which threads it can join without a long wait.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::thread acceptor;
  std::list<Connection> connections;  // guarded by mutex

  void accept_loop();
  void serve(Socket s);
  void respond(Socket s, const LoopbackResponse& r);
  // Takes the mutex, which is not recursive, so it must not be called with the lock held.
  // accept_loop reads stopping directly where it holds the lock.
  bool stopped() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
  }
  // Sleeps up to ms; false when the server is stopping.
  bool pause(int ms) {
    // The wait gives up the mutex while it sleeps. The predicate covers spurious wake-ups and a
    // flag set before the wait began, so a stop cuts even a long hold_ms short.
    std::unique_lock<std::mutex> lock(mutex);
    return !stop_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }
  // Reads more bytes into data; false at the end, on error, when idle too long or stopping.
  bool receive(Socket s, std::string& data) {
    // Idle time is counted in slices and starts anew with each call, so the limit applies to a
    // silence, not to the whole request: 30000 / 20 is 1500 empty slices in a row.
    for (int idle = 0; idle < k_idle_limit_ms; idle += k_slice_ms) {
      if (stopped()) return false;
      if (!readable(s, k_slice_ms)) continue;
      char buf[16384];
      const int n = static_cast<int>(recv(s, buf, sizeof buf, 0));
      if (n <= 0) return false;
      data.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }
  LoopbackResponse pick(const std::string& path);
  void trickle(Socket s, const LoopbackResponse& r);
  void endless_head(Socket s, const LoopbackResponse& r);
  void finish(Socket s) {
    // Half-close, then let the client read what was sent before the socket goes.
    shutdown(s, k_shut_send);
    // Closing a socket with unread input can reset the connection and cost the client the end of
    // its answer, so late input is drained first. The loop ends after ten reads, after 20 ms of
    // silence or when the client closes.
    for (int i = 0; i < 10 && readable(s, k_slice_ms);) {
      char buf[4096];
      if (recv(s, buf, sizeof buf, 0) <= 0) break;
      ++i;
    }
    close_socket(s);
  }
};

LoopbackServer::LoopbackServer() : LoopbackServer(0) {}

LoopbackServer::LoopbackServer(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
#ifdef _WIN32
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
  Impl& m = *impl_;
  m.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (m.listener == k_no_socket) throw std::runtime_error("loopback server: no socket");
#ifndef _WIN32
  const int yes = 1;
  // Lets a fixed port be bound again while connections of an earlier server linger in TIME_WAIT.
  // On Windows the option has another meaning, letting a socket take a port still in use, so it is
  // not set there.
  setsockopt(m.listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  if (bind(m.listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m.listener, 64) != 0 ||
      getsockname(m.listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close_socket(m.listener);
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // getsockname has filled in the bound address, so a request for port 0 yields the number the
  // system chose.
  m.port = ntohs(addr.sin_port);
  // Started last, because accept_loop needs a listening socket. The captured reference stays good
  // when the constructor returns, as the Impl is on the heap.
  m.acceptor = std::thread([&m] { m.accept_loop(); });
}

// The order matters: the flag is set and sleepers are woken, then the acceptor is joined, after
// which connections no longer changes and can be walked without the lock. Holding the lock during
// the joins would deadlock with threads calling stopped(). An observer must not destroy the
// server, since its thread would then join itself.
LoopbackServer::~LoopbackServer() {
  Impl& m = *impl_;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.stopping = true;
  }
  m.stop_cv.notify_all();
  m.acceptor.join();
  close_socket(m.listener);
  // No new connections now; the remaining ones see the flag within a slice.
  for (Impl::Connection& c : m.connections) c.thread.join();
#ifdef _WIN32
  WSACleanup();
#endif
}

void LoopbackServer::Impl::accept_loop() {
  while (!stopped()) {
    // accept alone could block for good and miss the stop flag, so it is called only once a
    // connection is waiting.
    if (!readable(listener, k_slice_ms)) continue;
    const Socket s = accept(listener, nullptr, nullptr);
    if (s == k_no_socket) continue;
    std::lock_guard<std::mutex> lock(mutex);
    // The flag may have been set since the loop's test, so it is read again under the lock before
    // a new thread is added.
    if (stopping) {
      close_socket(s);
      break;
    }
    // Join the connections that have ended, so that a long-running server does not gather them.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections.push_back({std::thread([this, s, done] {
                             serve(s);
                             done->store(true);
                           }),
                           done});
  }
}

// Chooses the answer for one request: the configured one, else a file under the root, else 404. A
// path set to an empty sequence counts as not configured. The response is copied under the lock,
// so a later set does not change an answer being sent, and the file is read after the lock is
// released.
LoopbackResponse LoopbackServer::Impl::pick(const std::string& path) {
  LoopbackResponse r;
  bool configured = false;
  std::string root_dir;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = responses.find(path);
    if (it != responses.end() && !it->second.empty()) {
      std::size_t& n = served[path];
      // With two responses the requests get index 0, 1, 1, 1 and so on; n keeps counting past the
      // end.
      r = it->second[n < it->second.size() ? n : it->second.size() - 1];
      ++n;
      configured = true;
    }
    root_dir = root;
  }
  if (configured && !r.body_from_root) return r;
  std::string content;
  const bool found = read_root_file(root_dir, path, content);
  if (configured) {
    // The configured status and headers stay and only the body is replaced. With no such file the
    // configured body is sent, not a 404.
    if (found) r.body = std::move(content);
    return r;
  }
  if (found) {
    r.body = std::move(content);
  } else {
    r.status = 404;
    r.reason = "Not Found";
    r.body = "not found";
  }
  return r;
}

// Handles one connection from the first byte to the close. If the head never completes, the socket
// is closed with nothing recorded and no observer called. Otherwise the request is recorded before
// the observer runs, and respond closes the socket before the answered observer runs.
void LoopbackServer::Impl::serve(Socket s) {
  std::string data;
  std::size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (data.size() > k_max_request || !receive(s, data)) {
      close_socket(s);
      return;
    }
  }
  RecordedRequest rec;
  std::size_t content_length = 0;
  {
    std::string_view head(data.data(), head_end);
    std::size_t at = 0;
    bool first = true;
    // head stops before the blank line, so its last line has no CR LF and ends at head.size(). For
    // "GET /x HTTP/1.1", CR LF, "A: b" the lines start at 0 and 17; the next at is 23, past the
    // size of 21, and the loop ends.
    while (at <= head.size()) {
      std::size_t end = head.find("\r\n", at);
      if (end == std::string_view::npos) end = head.size();
      const std::string line(head.substr(at, end - at));
      if (first) {
        rec.request_line = line;
        first = false;
      } else {
        rec.header_lines.push_back(line);
        // 15 is the length of "content-length:", and stoul skips the space after it. Without this
        // header the length stays 0 and no further body bytes are awaited.
        if (iequals_prefix(line, "content-length:")) content_length = std::stoul(line.substr(15));
      }
      at = end + 2;
    }
  }
  const std::size_t body_start = head_end + 4;
  // body_start is never past the data, since the blank line was found in it, so the subtraction
  // cannot wrap. A body cut short is still recorded and answered.
  while (data.size() - body_start < content_length) {
    if (data.size() > k_max_request || !receive(s, data)) break;
  }
  rec.raw = data;
  rec.body = data.substr(body_start);

  // The path: the request target up to '?'.
  std::string target = rec.request_line;
  const std::size_t sp1 = target.find(' ');
  // "GET /a?b=1 HTTP/1.1" loses its method, then its version, leaving "/a?b=1", and the next cut
  // gives "/a". A line without a space gives an empty path.
  target = sp1 == std::string::npos ? std::string{} : target.substr(sp1 + 1);
  target = target.substr(0, target.find(' '));
  const std::string path = target.substr(0, target.find('?'));

  std::function<void(const RecordedRequest&)> notify;
  {
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(rec);
    // Copied under the lock and called outside it, so an observer may itself call methods that
    // lock, such as requests() or set().
    notify = observer;
  }
  if (notify) notify(rec);

  respond(s, pick(path));
  std::function<void(const RecordedRequest&)> answered;
  {
    std::lock_guard<std::mutex> lock(mutex);
    answered = answered_observer;
  }
  if (answered) answered(rec);
}

// Each branch closes the socket once, itself or through finish, endless_head or trickle, so serve
// must not touch it afterwards.
void LoopbackServer::Impl::respond(Socket s, const LoopbackResponse& r) {
  using Mode = LoopbackResponse::Mode;
  switch (r.mode) {
    case Mode::close_at_once:
      close_socket(s);
      return;
    case Mode::never_answer:
      pause(r.hold_ms);
      close_socket(s);
      return;
    case Mode::delay:
      if (!pause(r.delay_ms)) {
        close_socket(s);
        return;
      }
      break;
    case Mode::close_mid_body: {
      const std::string_view half = std::string_view(r.body).substr(0, r.body.size() / 2);
      // The head announces the whole body while half goes out, rounded down: 500 of 1001 bytes. In
      // chunked form the missing last chunk is what shows the client that the body is incomplete.
      send_all(s, status_head(r, r.body.size()) + (r.chunked ? chunked(half, false) : std::string(half)));
      finish(s);
      return;
    }
    case Mode::endless_head:
      endless_head(s, r);
      return;
    case Mode::trickle:
      trickle(s, r);
      return;
    case Mode::normal:
      break;
  }
  send_all(s, status_head(r, r.body.size()) + (r.chunked ? chunked(r.body) : r.body));
  finish(s);
}

// Header lines of 64 bytes, 64 KiB at a time, until a send fails (the client closed) or hold_ms
// have passed.
void LoopbackServer::Impl::endless_head(Socket s, const LoopbackResponse& r) {
  // The block is built once and sent repeatedly, so the line numbers start again after 1023.
  std::string lines;
  for (int i = 0; i < 1024; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "X-Line-%04d: %050d\r\n", i, i);
    lines += line;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(r.hold_ms);
  // No blank line is ever sent, so the client never sees the end of the head. The time and the
  // stop flag are looked at between blocks.
  bool sent = send_all(s, "HTTP/1.1 200 OK\r\n");
  while (sent && std::chrono::steady_clock::now() < until && !stopped()) sent = send_all(s, lines);
  close_socket(s);
}

// A client that closes shows as a readable socket with nothing to read, or as a failed send.
void LoopbackServer::Impl::trickle(Socket s, const LoopbackResponse& r) {
  std::string_view rest = r.body;
  bool closed_by_client = !send_all(s, status_head(r, r.body.size()));
  // held adds up the nominal delays, not measured time: with hold_ms 15000 and delay_ms 100 at
  // most 150 pieces go out. With delay_ms 0 it does not grow, and the loop ends by the body, the
  // client or a stop.
  for (int held = 0; !closed_by_client && !rest.empty() && held < r.hold_ms; held += r.delay_ms) {
    if (!pause(r.delay_ms)) break;
    if (readable(s, 0)) {
      char buf[4096];
      if (recv(s, buf, sizeof buf, 0) <= 0) closed_by_client = true;
    }
    const std::size_t n =
        rest.size() < static_cast<std::size_t>(r.trickle_bytes) ? rest.size() : r.trickle_bytes;
    if (!closed_by_client && !send_all(s, rest.substr(0, n))) closed_by_client = true;
    rest.remove_prefix(n);
  }
  close_socket(s);
  // Running out of hold_ms, a server stop or a fully sent body does not count. The notification
  // wakes wait_trickles_closed_by_client.
  if (closed_by_client) {
    std::lock_guard<std::mutex> lock(mutex);
    ++trickles_closed;
    trickle_cv.notify_all();
  }
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }

std::string LoopbackServer::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::string LoopbackServer::url(const std::string& path) const { return "http://" + address() + path; }

void LoopbackServer::set(const std::string& path, const LoopbackResponse& response) {
  set_sequence(path, {response});
}

// The responses and their position change under one lock, so pick cannot use a new sequence with
// the old position. Setting a path again starts it from its first response.
void LoopbackServer::set_sequence(const std::string& path, const std::vector<LoopbackResponse>& responses) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->responses[path] = responses;
  impl_->served[path] = 0;
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

void LoopbackServer::clear_requests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->requests.clear();
}

void LoopbackServer::set_root(const std::string& dir) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->root = dir;
}

void LoopbackServer::on_request(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // A connection that has already copied the former observer may still call it after this returns,
  // so what that one captured must live on. An empty function turns the calls off.
  impl_->observer = std::move(observer);
}

void LoopbackServer::on_answered(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answered_observer = std::move(observer);
}

int LoopbackServer::trickles_closed_by_client() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->trickles_closed;
}

// The count runs from the server's start and is not reset by clear_requests, so n is a total. If
// it is already reached, the call returns true without waiting.
bool LoopbackServer::wait_trickles_closed_by_client(int n, int max_ms) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->trickle_cv.wait_for(lock, std::chrono::milliseconds(max_ms),
                                    [&] { return impl_->trickles_closed >= n; });
}
