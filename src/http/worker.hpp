// The HTTP request worker: reads a request record from an in-memory file, makes the request
// through the HTTP client and replaces the record by the result record.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/files.hpp"
#include "base/text.hpp"
#include "http/client.hpp"
#include "http/failure.hpp"
#include "http/http_settings.hpp"  // the agent text

inline constexpr char k_request_marker[] = "Tarkelo";
inline constexpr char k_result_marker[] = "Tarkelo_OK";

// The HTTP client's own connect, send and receive time-outs when no exchange gives them.
inline constexpr std::int32_t k_worker_client_timeout_ms = 95000;

// What the result record cannot say: why the request brought no response, and whether the
// body went over the limit or was cut short (the record then holds an empty body).
struct WorkerOutcome {
  ExchangeFailure send_failure = ExchangeFailure::none;  // as the client said it
  bool body_too_large = false;
  bool body_cut = false;
  BodyCut cut;  // how much of a cut body came
};

// The client's handles of one request, shared by its worker and the exchange that waits for
// it. The worker opens them and hands each over as it opens it; each is closed exactly once,
// always request, connection, internet, by whichever side comes first: the worker when it is
// done, or the exchange when it gives up, where the client ends a call blocked on a handle
// that another thread closes (WinINet; client_closes_across_threads). Once given up, the
// worker makes no more calls on them; a client that cannot be closed across threads (libcurl)
// keeps its handles with the worker, whose stop check ends the transfer.
class WorkerHandles {
 public:
  enum Level { internet = 0, connection = 1, request = 2 };
  WorkerHandles() = default;
  WorkerHandles(const WorkerHandles&) = delete;
  WorkerHandles& operator=(const WorkerHandles&) = delete;
  ~WorkerHandles() { close(); }

  // Takes over h, just opened at level; false when h is null, or when the exchange has given
  // up meanwhile (h is then closed at once).
  bool hold(Level level, ClientHandle* h);
  // Whether the exchange has given up; the worker asks before each call on a handle.
  bool given_up();
  // The exchange gives up: no more calls, and the handles closed now where the client allows.
  void give_up();
  // The worker is done: whatever is still open is closed.
  void close();

 private:
  std::mutex mutex_;
  bool given_up_ = false;
  ClientHandle* held_[3] = {nullptr, nullptr, nullptr};
  void close_held();  // under the lock
};

// client_timeout_ms: the client's own time-outs; an exchange sets them a little beyond its
// own, so that a worker it has given up on ends soon after. outcome, when given, receives
// what the record cannot say.
// handles, when given, are the request's handles shared with its exchange; else the
// worker's own.
bool http_request_worker(FileHandle request_file, std::int32_t client_timeout_ms = k_worker_client_timeout_ms,
                         WorkerOutcome* outcome = nullptr, WorkerHandles* handles = nullptr);

// Appends the default request header lines (Accept, Referer, Accept-Language and, for POST
// with a body, Content-Type and Content-Length) to headers.
Text complete_request_headers(const Text& headers, const Text& url, bool post_with_body, const Text& body);
// Stores every Set-Cookie line of the raw headers in the process's cookie store.
void store_response_cookies(const Text& raw_headers, const Text& host);
