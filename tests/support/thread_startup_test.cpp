// The wait of the Win32 test programs at exit: a thread created suspended is still starting
// until it is resumed; threads that have ended no longer count.
#include "support/thread_startup.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

DWORD WINAPI wait_for_event(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

// Starts a thread (suspended when asked) that runs until the event is set.
HANDLE start_waiting_thread(HANDLE event, bool suspended) {
  return CreateThread(nullptr, 0, &wait_for_event, event, suspended ? CREATE_SUSPENDED : 0, nullptr);
}

TEST(ThreadStartup, ASuspendedThreadIsStartingUntilResumedAndEndedThreadsDoNotCount) {
  const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);

  // Threads that start, end and are gone: what they counted is taken back as they end.
  HANDLE ended[3];
  for (HANDLE& h : ended) {
    h = start_waiting_thread(event, false);
    ASSERT_NE(h, nullptr);
  }
  EXPECT_TRUE(wait_for_thread_startups(10000));
  SetEvent(event);
  for (HANDLE h : ended) {
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    CloseHandle(h);
  }
  ResetEvent(event);

  const HANDLE suspended = start_waiting_thread(event, true);
  ASSERT_NE(suspended, nullptr);
  EXPECT_FALSE(wait_for_thread_startups(50));
  ResumeThread(suspended);
  EXPECT_TRUE(wait_for_thread_startups(10000));

  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(suspended, 10000), WAIT_OBJECT_0);
  CloseHandle(suspended);
  CloseHandle(event);
}

}  // namespace
