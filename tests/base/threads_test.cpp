// Threads: detached threads and the waitable thread with its time-out. Every test waits
// until the threads it started have finished their routine.
#include "base/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A gate that routines wait at until the test opens it, and a count of finished routines.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int finished = 0;
  std::intptr_t argument = 0;

  void reset() {
    std::lock_guard lock(mutex);
    open = false;
    finished = 0;
    argument = 0;
  }
  void pass() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return open; });
  }
  void finish(std::intptr_t a) {
    std::lock_guard lock(mutex);
    argument = a;
    ++finished;
    changed.notify_all();
  }
  void open_it() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Waits until n routines have finished; false after 10 s.
  bool wait_finished(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished >= n; });
  }
};
Gate g_gate;

void plain_routine() {
  g_gate.pass();
  g_gate.finish(0);
}
bool gated_routine(std::intptr_t a) {
  g_gate.pass();
  g_gate.finish(a);
  return true;
}

class Threads : public testing::Test {
 protected:
  void SetUp() override { g_gate.reset(); }
};

TEST_F(Threads, ThreadStartRunsTheRoutineDetached) {
  ASSERT_TRUE(thread_start(&plain_routine));
  ASSERT_TRUE(thread_start(&plain_routine));
  g_gate.open_it();
  EXPECT_TRUE(g_gate.wait_finished(2));
  EXPECT_FALSE(thread_start(nullptr));
}

TEST_F(Threads, WaitSeesTheEndOfTheThreadAndItsArgument) {
  g_gate.open_it();
  WaitableThread* t = waitable_thread_start(&gated_routine, 42);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(waitable_thread_wait(t, 10000), WaitResult::ended);
  EXPECT_EQ(waitable_thread_wait(t, 0), WaitResult::ended);  // stays ended
  waitable_thread_release(t);
  ASSERT_TRUE(g_gate.wait_finished(1));
  EXPECT_EQ(g_gate.argument, 42);
}

TEST_F(Threads, WaitTimesOutWhileTheThreadRuns) {
  WaitableThread* t = waitable_thread_start(&gated_routine, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(waitable_thread_wait(t, 20), WaitResult::timed_out);
  EXPECT_EQ(waitable_thread_wait(t, -5), WaitResult::timed_out);  // no wait at all
  g_gate.open_it();
  EXPECT_EQ(waitable_thread_wait(t, 10000), WaitResult::ended);
  waitable_thread_release(t);
}

TEST_F(Threads, AbandonedThreadGoesOnAndCleansUpAfterItself) {
  WaitableThread* t = waitable_thread_start(&gated_routine, 7);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(waitable_thread_wait(t, 10), WaitResult::timed_out);
  waitable_thread_release(t);  // the waiter lets go first
  g_gate.open_it();
  EXPECT_TRUE(g_gate.wait_finished(1));
  EXPECT_EQ(g_gate.argument, 7);
}

// A routine's failure unwinds its own thread and nothing more: the process goes on.
struct FinishesOnUnwind {
  ~FinishesOnUnwind() { g_gate.finish(9); }
};
void throwing_plain_routine() {
  FinishesOnUnwind finishes;
  throw std::bad_alloc();
}
bool throwing_routine(std::intptr_t) { throw std::runtime_error("routine failed"); }

TEST_F(Threads, RoutineThatThrowsEndsOnlyItsOwnThread) {
  ASSERT_TRUE(thread_start(&throwing_plain_routine));
  EXPECT_TRUE(g_gate.wait_finished(1));  // the thread unwound, so something caught it
  WaitableThread* t = waitable_thread_start(&throwing_routine, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(waitable_thread_wait(t, 10000), WaitResult::ended);
  waitable_thread_release(t);
}

TEST_F(Threads, NullThreadGivesFailed) {
  EXPECT_EQ(waitable_thread_wait(nullptr, 10), WaitResult::failed);
  waitable_thread_release(nullptr);
  EXPECT_EQ(waitable_thread_start(nullptr, 0), nullptr);
}

#ifdef _WIN32
TEST_F(Threads, MessageForTheWaitingThreadEndsTheWait) {
  WaitableThread* t = waitable_thread_start(&gated_routine, 3);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_APP + 5, 0, 0));
  EXPECT_EQ(waitable_thread_wait(t, 10000), WaitResult::message);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 5));
  g_gate.open_it();
  EXPECT_EQ(waitable_thread_wait(t, 10000), WaitResult::ended);
  waitable_thread_release(t);
}
#endif

}  // namespace
