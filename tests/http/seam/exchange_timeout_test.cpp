// The exchange's time-out against the recording client: a result record that the worker
// wrote just before the wait ran out is not taken.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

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
