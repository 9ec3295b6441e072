// A loopback HTTP server for the download benchmarks: fixed bodies by path, sent straight
// from memory that is made once, so that the server's own work per request is as small as
// it can be and the clients' differences show.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// Binds in the constructor and then answers from threads of its own: one accepts, and each
// connection gets a worker that reads one request, sends one response and ends. Workers share the
// bodies without a lock, which holds only because the map is not changed after construction.
// Destruction waits for every worker, so it lasts until the clients have closed their connections.
class BodyServer {
 public:
  explicit BodyServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Port 0 in the zeroed address lets the kernel pick a free port; getsockname then reads it
    // back for url().
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::perror("BodyServer");
      std::exit(1);
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~BodyServer() {
    // Set before the shutdown, so that the accept it wakes with an error finds the loop condition
    // false.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
  }
  BodyServer(const BodyServer&) = delete;
  BodyServer& operator=(const BodyServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void accept_loop() {
    std::vector<std::thread> workers;
    while (!stopping_) {
      const int s = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      workers.emplace_back([this, s] { serve(s); });
    }
    for (std::thread& t : workers) t.join();
  }
  void serve(int s) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t sp = request.find(' ');
    // "GET /1m?x HTTP/1.1" has spaces at 3 and 9, so 5 characters from 4 give "/1m?x"; the lookup
    // then drops the query and finds "/1m".
    const std::string target =
        sp == std::string::npos ? "" : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    const auto it = bodies_.find(target.substr(0, target.find('?')));
    const std::string* body = it == bodies_.end() ? nullptr : &it->second;
    const std::string head = std::string(body ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                             "\r\nContent-Length: " + std::to_string(body ? body->size() : 0) +
                             "\r\nConnection: close\r\n\r\n";
    send_all(s, head.data(), head.size());
    if (body) send_all(s, body->data(), body->size());
    ::shutdown(s, SHUT_WR);
    // Waits for the client to close: closing with unread input could reset the connection and lose
    // body bytes still in flight.
    while (::recv(s, buf, sizeof buf, 0) > 0) {
    }
    ::close(s);
  }
  static void send_all(int s, const char* p, std::size_t n) {
    while (n > 0) {
      // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a departed client
      // into an error instead of a SIGPIPE that ends the benchmark.
      const ssize_t w = ::send(s, p, n, MSG_NOSIGNAL);
      if (w <= 0) return;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  std::map<std::string, std::string> bodies_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
};

}  // namespace bench
