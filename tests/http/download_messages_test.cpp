// The one-call download keeps the calling thread's messages flowing while it waits, and its
// deadline holds however many messages come. Only Win32 has a message-aware wait.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "base/bytes.hpp"
#include "base/system.hpp"
#include "http/download.hpp"
#include "http/http_settings.hpp"
#include "support/loopback_server.hpp"

namespace {

std::atomic<int> g_ticks{0};

void CALLBACK count_tick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST(HttpDownloadMessages, TimerTicksRunWhileTheDownloadWaitsAndTheDeadlineStillHolds) {
  LoopbackServer server;
  LoopbackResponse trickle;
  trickle.mode = LoopbackResponse::Mode::trickle;
  trickle.body = std::string(600 * 1000, 'x');  // at 10 KB a second: a minute
  trickle.trickle_bytes = 1000;
  trickle.delay_ms = 100;
  trickle.hold_ms = 120000;
  server.set("/platform/download/ABK/full.ABK", trickle);
  g_ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &count_tick);  // a message every 50 ms
  ASSERT_NE(timer, 0u);
  http_set_download_deadline_ms(1500);
  ExchangeFailure failure = ExchangeFailure::none;
  const std::int32_t start = uptime_ms();
  const Bytes body = http_download(server.url("/platform/download/ABK/full.ABK"), {&failure});
  const std::int32_t took = uptime_ms() - start;
  KillTimer(nullptr, timer);
  http_set_download_deadline_ms(0);

  EXPECT_TRUE(body.empty());
  EXPECT_EQ(failure, ExchangeFailure::time_out);
  // The ticks were dispatched during the download, and each wake-up did not start the
  // deadline afresh: it ended far below the minute the body takes.
  EXPECT_GE(g_ticks.load(), 5);
  EXPECT_LT(took, 20000);
  EXPECT_TRUE(server.wait_trickles_closed_by_client(1, 30000)) << "the abandoned download still reads";
}

}  // namespace
#endif
