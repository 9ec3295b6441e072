// The exchange's wait wakes for the calling thread's messages, dispatches them and waits
// again with the full time-out. Only Win32 has a message-aware wait.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "base/bytes.hpp"
#include "base/system.hpp"
#include "http/exchange.hpp"
#include "support/loopback_server.hpp"

namespace {

DWORD g_waiting_thread = 0;
std::vector<std::int32_t> g_asked;

// Records what each wait asks for; as the first one begins, a message arrives for the waiting
// thread (the hook runs on it), so that the wait wakes at once for it.
std::int32_t message_at_the_first_wait(std::int32_t ms) {
  g_asked.push_back(ms);
  if (g_asked.size() == 1) PostThreadMessageA(g_waiting_thread, WM_APP + 7, 0, 0);
  return ms;
}

TEST(HttpExchangeMessages, MessageDuringTheWaitStartsTheFullWaitAgain) {
  LoopbackServer server;
  LoopbackResponse slow;
  slow.body = "after the restart";
  slow.mode = LoopbackResponse::Mode::delay;
  slow.delay_ms = 300;  // the worker is still waiting when the message comes
  server.set("/slow", slow);

  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread its message queue
  g_waiting_thread = GetCurrentThreadId();
  g_asked.clear();
  set_clock_hooks({nullptr, nullptr, &message_at_the_first_wait});
  ExchangeOptions o;
  o.timeout_s = 20;
  const Bytes body = timed_http_exchange(server.url("/slow"), o);
  set_clock_hooks({});
  EXPECT_EQ(std::string(body.begin(), body.end()), "after the restart");
  // Woken by the message, then the full time-out again: not what was left of the first.
  EXPECT_EQ(g_asked, (std::vector<std::int32_t>{20000, 20000}));
  // The message was dispatched while the exchange waited.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
}

}  // namespace
#endif
