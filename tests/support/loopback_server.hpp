// A loopback HTTP server for tests: listens on 127.0.0.1 on a free port, records every raw
// request, and answers each path with a configured response or fault.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct LoopbackResponse {
  enum class Mode {
    normal,          // status line, headers, body, then close (Connection: close)
    delay,           // like normal after delay_ms
    never_answer,    // read the request, send nothing, close after hold_ms
    close_mid_body,  // announce the full length, send half of the body, close; chunked: half of
                     // the body in chunks, without the last chunk
    close_at_once,   // close without a response
    trickle,         // announce the full length, then send trickle_bytes every delay_ms
                     // until the body is sent, hold_ms have passed or the client closes
    endless_head,    // the status line, then header lines without end until the client
                     // closes or hold_ms have passed
  };
  Mode mode = Mode::normal;
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;  // extra header lines without CR LF, e.g. "Set-Cookie: a=b"
  std::string body;
  int delay_ms = 0;
  int hold_ms = 15000;          // never_answer, trickle: how long the connection is held at most
  int trickle_bytes = 1;        // trickle: bytes per piece
  bool chunked = false;         // send the body with chunked transfer coding
  bool no_length = false;       // announce no length: the body ends with the connection
  bool body_from_root = false;  // the body is the file under the root (see set_root), read anew
};

// A response of this body with these header lines, status 200.
inline LoopbackResponse loopback_answer(const std::string& body, std::vector<std::string> headers = {}) {
  LoopbackResponse r;
  r.body = body;
  r.headers = std::move(headers);
  return r;
}

// Paths of answers whose head the clients must refuse as too large, set on a server by
// serve_oversized_heads: over k_head_limit in lines of 1 KB, without end, and one header line
// longer than a client takes. native_only: Wine's client takes the last two without a bound.
struct OversizedHead {
  const char* path;
  bool native_only;
};
inline constexpr OversizedHead k_oversized_heads[] = {
    {"/over-limit", false}, {"/endless", true}, {"/long-line", true}};

struct RecordedRequest {
  std::string raw;                        // the request as received, headers and body
  std::string request_line;               // e.g. "GET /x HTTP/1.1"
  std::vector<std::string> header_lines;  // in order, without CR LF
  std::string body;
};

class LoopbackServer {
 public:
  LoopbackServer();                             // starts listening at once
  explicit LoopbackServer(std::uint16_t port);  // on that port; 0: a free one. Throws on failure
  ~LoopbackServer();                            // stops and joins every thread it started
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  std::string address() const;  // "127.0.0.1:<port>"
  std::string url(const std::string& path) const;

  // The response for a path (the request target up to but not including '?'). Paths without
  // one get 404 with a short body.
  void set(const std::string& path, const LoopbackResponse& response);
  // Responses served in turn for the same path; the last one repeats.
  void set_sequence(const std::string& path, const std::vector<LoopbackResponse>& responses);
  std::vector<RecordedRequest> requests() const;
  void clear_requests();
  // Paths without a configured response are answered with the file of that path under dir
  // (200), or 404 when there is none; paths with ".." are refused.
  void set_root(const std::string& dir);
  // Called on the connection's thread for every request, once it is recorded.
  void on_request(std::function<void(const RecordedRequest&)> observer);
  // Called on the connection's thread once a request has had its answer (or its fault) and
  // the connection is closed.
  void on_answered(std::function<void(const RecordedRequest&)> observer);
  // Trickled answers whose client closed the connection before the body was all sent.
  int trickles_closed_by_client() const;
  // Waits until that count reaches n; false when max_ms pass first.
  bool wait_trickles_closed_by_client(int n, int max_ms) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Sets the answers of k_oversized_heads on the server (each with the body "body").
inline void serve_oversized_heads(LoopbackServer& server) {
  LoopbackResponse endless;
  endless.mode = LoopbackResponse::Mode::endless_head;
  server.set("/endless", endless);
  LoopbackResponse long_line = loopback_answer("body");
  long_line.headers = {"X-Long: " + std::string(200 * 1024, 'h')};
  server.set("/long-line", long_line);
  LoopbackResponse over_limit = loopback_answer("body");
  over_limit.headers.assign(400, "X-Pad: " + std::string(1000, 'p'));  // 400 KB in lines of 1 KB
  server.set("/over-limit", over_limit);
}
