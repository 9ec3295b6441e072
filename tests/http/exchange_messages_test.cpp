// The exchange's wait wakes for the calling thread's messages, which start the full wait
// again. Only Win32 has a message-aware wait.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "base/bytes.hpp"
#include "http/exchange.hpp"
#include "support/loopback_server.hpp"

namespace {

TEST(HttpExchangeMessages, MessageDuringTheWaitStartsTheFullWaitAgain) {
  LoopbackServer server;
  LoopbackResponse slow;
  slow.body = "after the restart";
  slow.mode = LoopbackResponse::Mode::delay;
  slow.delay_ms = 2600;
  server.set("/slow", slow);

  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread its message queue
  const DWORD self = GetCurrentThreadId();
  // 1.2 s into a 2 s wait a message arrives: the wait then runs until 3.2 s, past the answer at
  // 2.6 s. Without the restart the exchange would give up at 2 s.
  std::thread poster([self] {
    Sleep(1200);
    PostThreadMessageA(self, WM_APP + 7, 0, 0);
  });
  ExchangeOptions o;
  o.timeout_s = 2;
  const Bytes body = timed_http_exchange(server.url("/slow"), o);
  poster.join();
  EXPECT_EQ(std::string(body.begin(), body.end()), "after the restart");
  // The message was dispatched while the exchange waited.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
}

}  // namespace
#endif
