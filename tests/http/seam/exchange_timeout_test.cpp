// The exchange's time-out against the recording client: a result record that the worker
// wrote just before the wait ran out is not taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/system.hpp"
#include "http/exchange.hpp"
#include "support/client_recording.hpp"

namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
bool g_written = false;

// The wait runs out once the worker has written its result record (it closes its handles
// right after that) and while it still runs.
std::int32_t time_out_after_the_record(std::int32_t) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_cv.wait_for(lock, std::chrono::seconds(30), [] { return g_written; });
  return -1;
}

TEST(ExchangeTimeOut, RecordWrittenJustBeforeTheTimeOutIsNotTaken) {
  recording_client_reset(
      {"HTTP/1.1 200 OK\r\nX-Answer: yes\r\n\r\n", "the answer", [](const std::string& call) {
         if (call != "close request") return;
         std::lock_guard<std::mutex> lock(g_mutex);
         g_written = true;
         g_cv.notify_all();
       }});
  set_clock_hooks({nullptr, nullptr, &time_out_after_the_record});
  Text headers = "untouched";
  ExchangeOptions o;
  o.response_headers = &headers;
  const Bytes body = timed_http_exchange("http://127.0.0.1:9/answer", o);
  set_clock_hooks({});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(headers, "");
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_TRUE(g_written);
}

}  // namespace

namespace {

// A read that blocks until another thread closes the request, as WinINet's does.
struct BlockedRead {
  std::mutex mutex;
  std::condition_variable cv;
  bool reading = false;
  bool request_closed = false;
  bool read_returned = false;
} g_blocked;

std::int32_t time_out_once_reading(std::int32_t) {
  std::unique_lock<std::mutex> lock(g_blocked.mutex);
  g_blocked.cv.wait_for(lock, std::chrono::seconds(30), [] { return g_blocked.reading; });
  return -1;
}

}  // namespace

// The exchange that gives up on a worker blocked in a read closes the request's handles,
// which ends that read; each handle is closed once (the worker closes none of them again),
// request first, and the worker makes no call after it.
TEST(ExchangeTimeOut, GivingUpClosesTheWorkersHandlesOnce) {
  recording_client_reset({"HTTP/1.1 200 OK\r\n\r\n", std::string(4000, 'b'), [](const std::string& call) {
                            std::unique_lock<std::mutex> lock(g_blocked.mutex);
                            if (call == "read") {
                              g_blocked.reading = true;
                              g_blocked.cv.notify_all();
                              g_blocked.cv.wait_for(lock, std::chrono::seconds(60),
                                                    [] { return g_blocked.request_closed; });
                              g_blocked.read_returned = true;
                              g_blocked.cv.notify_all();
                            } else if (call == "close request") {
                              g_blocked.request_closed = true;
                              g_blocked.cv.notify_all();
                            }
                          }});
  set_clock_hooks({nullptr, nullptr, &time_out_once_reading});
  ExchangeFailure failure = ExchangeFailure::none;
  ExchangeOptions o;
  o.failure = &failure;
  EXPECT_TRUE(timed_http_exchange("http://127.0.0.1:9/trickle", o).empty());
  set_clock_hooks({});
  EXPECT_EQ(failure, ExchangeFailure::time_out);
  {
    std::unique_lock<std::mutex> lock(g_blocked.mutex);
    // Well before the read would end of itself.
    ASSERT_TRUE(g_blocked.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_blocked.read_returned; }))
        << "the worker's read did not end";
  }
  // The worker, back from its read, sees that it was given up on and ends.
  sleep_ms(200);
  const std::vector<std::string> calls = recording_client_calls();
  const auto first_close = std::find(calls.begin(), calls.end(), "close request");
  ASSERT_NE(first_close, calls.end());
  EXPECT_EQ(std::vector<std::string>(first_close, calls.end()),
            (std::vector<std::string>{"close request", "close connection", "close internet"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read"), 1);
}
