// The timed HTTP exchange: a request record handed to a worker thread through an in-memory
// file, waited for while the calling thread keeps dispatching its messages.
//
// A worker that outlives the time-out is abandoned, never terminated (terminating a thread
// can leave a lock of the heap or the loader held inside the host process). The exchange
// closes the request's handles (WinINet then ends the call the worker is blocked in) and its
// file at once; handle numbers are never reused, so the late worker's writes fail and its
// answer reaches nobody, and the worker, seeing its file closed, stops at its next read. Its
// client time-outs lie a little beyond the exchange's own, for a server that sends nothing
// at all.
//
// A failure here (memory ran out) goes to the caller; the file and the thread are let go of
// on the way.
#include "http/exchange.hpp"

#include <atomic>
#include <memory>

#include "base/files.hpp"
#include "base/system.hpp"
#include "base/threads.hpp"
#include "http/worker.hpp"

namespace {

constexpr std::int32_t k_default_timeout_s = 90;
constexpr std::int32_t k_longest_timeout_s = 2000000;  // keeps the milliseconds in 32 bits
constexpr std::int32_t k_client_timeout_margin_ms = 5000;

std::atomic<std::int32_t> g_default_timeout_s{k_default_timeout_s};

// What the worker tells the exchange beside its result record; it outlives whichever of the
// two ends last.
struct SharedOutcome {
  std::atomic<ExchangeFailure> send_failure{ExchangeFailure::none};
  std::atomic<bool> too_large{false};
  std::atomic<bool> cut{false};
  std::atomic<std::int64_t> received{0};
  std::atomic<std::int64_t> announced{-1};
};

// What the worker thread needs; the thread owns it. The handles are shared with the exchange,
// which closes them when it gives up (WorkerHandles says who closes what).
struct WorkerJob {
  FileHandle file;
  std::int32_t client_timeout_ms;
  std::shared_ptr<SharedOutcome> outcome;
  std::shared_ptr<WorkerHandles> handles;
};

bool run_worker(std::intptr_t argument) {
  const std::unique_ptr<WorkerJob> job(reinterpret_cast<WorkerJob*>(argument));
  WorkerOutcome outcome;
  const bool served = http_request_worker(job->file, job->client_timeout_ms, &outcome, job->handles.get());
  job->outcome->send_failure.store(outcome.send_failure);
  job->outcome->too_large.store(outcome.body_too_large);
  job->outcome->received.store(outcome.cut.received);
  job->outcome->announced.store(outcome.cut.announced);
  job->outcome->cut.store(outcome.body_cut);
  return served;
}

// Why the exchange brought no body, from how the wait ended and what the worker left.
ExchangeFailure failure_of(WaitResult result, bool result_record, const Text& headers, const Bytes& body,
                           const SharedOutcome& outcome) {
  if (result == WaitResult::timed_out) return ExchangeFailure::time_out;
  if (result != WaitResult::ended || !result_record) return ExchangeFailure::connect;
  if (outcome.send_failure.load() == ExchangeFailure::head_too_large) return ExchangeFailure::head_too_large;
  // A response has a status line; the worker's stand-in for none is 1024 spaces.
  if (!http_has_status_line(headers)) {
    const ExchangeFailure sent = outcome.send_failure.load();
    return sent == ExchangeFailure::none ? ExchangeFailure::connect : sent;
  }
  if (!body.empty()) return ExchangeFailure::none;
  if (outcome.too_large.load()) return ExchangeFailure::too_large;
  return outcome.cut.load() ? ExchangeFailure::cut : ExchangeFailure::empty;
}

}  // namespace

void http_set_default_timeout_s(std::int32_t seconds) {
  g_default_timeout_s = seconds > 0 ? seconds : k_default_timeout_s;
}

std::int32_t http_default_timeout_s() { return g_default_timeout_s.load(); }

Bytes timed_http_exchange(const Text& url, const ExchangeOptions& options) {
  const FileHandle file = memory_file_open();
  const FileCloser closer(file);  // on every way out; a late worker then finds it closed
  file_write_fields(file, {Text(k_request_marker), url, options.verb, options.proxy, options.user_name,
                           options.password, options.request_headers, options.body});

  std::int32_t timeout_s = options.timeout_s > 0 ? options.timeout_s : g_default_timeout_s.load();
  if (timeout_s > k_longest_timeout_s) timeout_s = k_longest_timeout_s;
  const std::int32_t wait_ms = timeout_s * 1000;

  const auto outcome = std::make_shared<SharedOutcome>();
  const auto handles = std::make_shared<WorkerHandles>();
  auto job =
      std::make_unique<WorkerJob>(WorkerJob{file, wait_ms + k_client_timeout_margin_ms, outcome, handles});
  const std::unique_ptr<WaitableThread, WaitableThreadRelease> thread(
      waitable_thread_start(run_worker, reinterpret_cast<std::intptr_t>(job.get())));
  if (thread) job.release();  // the thread's own now

  // A wake-up for messages starts the full wait again: the time-out bounds a stretch without
  // messages, not the whole exchange.
  WaitResult result;
  do {
    const std::int32_t ms = timed_wait_ms(wait_ms);
    result = ms < 0 ? WaitResult::timed_out : waitable_thread_wait(thread.get(), ms);
    process_events();
  } while (result == WaitResult::message);

  // A worker given up on makes no more calls, and a call it is blocked in ends where the
  // client allows: it ends soon, and its thread and connection with it.
  if (result != WaitResult::ended) handles->give_up();

  // Only a worker that has ended has handed the file back.
  Text marker, headers;
  Bytes body;
  if (result == WaitResult::ended) {
    file_seek(file, 0);
    file_read_fields(file, {marker, headers, body});
  }
  const bool result_record = result == WaitResult::ended && marker == k_result_marker;
  if (!result_record) body = Bytes{};
  if (options.response_headers) *options.response_headers = headers;
  if (options.http_status) *options.http_status = http_status_of(headers);
  const ExchangeFailure failure = exchange_failure_through_proxy(
      failure_of(result, result_record, headers, body, *outcome), options.proxy);
  if (options.failure) *options.failure = failure;
  if (options.cut) {
    *options.cut = failure == ExchangeFailure::cut
                       ? BodyCut{outcome->received.load(), outcome->announced.load()}
                       : BodyCut{};
  }
  return body;
}
