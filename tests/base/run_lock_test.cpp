// The run directory's writer lock: one holder at a time, a bounded wait that says it
// waits, and no hold on anyone's reading.
#include "base/run_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/files.hpp"
#include "base/system.hpp"
#include "support/temp_dir.hpp"

namespace {

// A test clock: every sleep moves it on by the time slept, so a bounded wait runs through
// at once.
std::atomic<std::int32_t> g_now{0};
std::atomic<std::int32_t> g_slept{0};
std::int32_t fake_uptime() { return g_now; }
void fake_sleep(std::int32_t ms) {
  g_now += ms;
  g_slept += ms;
}

class RunLocks : public testing::Test {
 protected:
  void TearDown() override { set_clock_hooks({}); }
  void use_fake_clock() {
    g_now = 2147483000;  // near the counter's wrap
    g_slept = 0;
    set_clock_hooks({fake_uptime, fake_sleep});
  }
  TempDir dir_;
};

TEST_F(RunLocks, SecondHolderWaitsItsBoundSaysSoOnceAndGetsInUse) {
  RunLock first;
  ASSERT_TRUE(first.acquire(dir_.path(), 0).ok());
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(dir_.exists(k_run_lock_file));
  use_fake_clock();
  RunLock second;
  int told = 0;
  const Status s = second.acquire(dir_.path(), 5000, [&] { ++told; });
  EXPECT_EQ(s.code, StatusCode::in_use);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(told, 1);
  EXPECT_EQ(g_slept, 5000);
  // Without a wait: at once, and nothing to say.
  told = 0;
  g_slept = 0;
  EXPECT_EQ(second.acquire(dir_.path(), 0, [&] { ++told; }).code, StatusCode::in_use);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(g_slept, 0);
  // Given back, it is free at once.
  first.release();
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(second.acquire(dir_.path(), 0, [&] { ++told; }).ok());
  EXPECT_EQ(told, 0);
}

TEST_F(RunLocks, WaiterGetsTheLockWhenTheHolderLetsGo) {
  auto holder = std::make_unique<RunLock>();
  ASSERT_TRUE(holder->acquire(dir_.path(), 0).ok());
  std::atomic<bool> waiting{false};
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    RunLock lock;
    acquired = lock.acquire(dir_.path(), 60000, [&] { waiting = true; }).ok();
  });
  // The holder lets go once the waiter has said it waits.
  while (!waiting) std::this_thread::yield();
  holder.reset();  // the destructor gives the lock back
  waiter.join();
  EXPECT_TRUE(acquired);
}

TEST_F(RunLocks, HeldLockHoldsUpNoReaderOrWriterOfTheDataFiles) {
  dir_.write("\\data.DAT", "0123456789");
  RunLock lock;
  ASSERT_TRUE(lock.acquire(dir_.path(), 0).ok());
  const FileHandle h = file_open(dir_.path() + "\\data.DAT");
  ASSERT_GT(h, 0);
  EXPECT_EQ(file_read_bytes(h, 4), Bytes({'0', '1', '2', '3'}));
  EXPECT_TRUE(file_write_at(h, 0, ByteSpan("A")));
  file_close(h);
  EXPECT_EQ(dir_.read("\\data.DAT"), "A123456789");
  // Even the lock file itself can be read.
  EXPECT_GE(file_size(dir_.path() + k_run_lock_file), 0);
}

TEST_F(RunLocks, MissingRunDirectoryFailsAtOnceWithItsReason) {
  use_fake_clock();
  RunLock lock;
  int told = 0;
  const Status s = lock.acquire(dir_.path() + "\\missing", 5000, [&] { ++told; });
  EXPECT_EQ(s.code, StatusCode::not_found);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(g_slept, 0);
  EXPECT_FALSE(dir_.exists("\\missing"));
}

}  // namespace
