// The run directory's writer lock: one holder at a time, a bounded wait that says it
// waits, and no hold on anyone's reading.
#include "base/run_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/files.hpp"
#include "base/system.hpp"
#include "support/links.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// The plug-in tries every cycle, for days, while another writer holds the lock: an attempt
// that fails, at once or after its wait, closes the lock file it opened.
TEST_F(RunLocks, FailedAttemptsLeaveNothingOpen) {
  const std::string lock_file = dir_.join(k_run_lock_file);
  auto holder = std::make_unique<RunLock>();
  ASSERT_TRUE(holder->acquire(dir_.path(), 0).ok());
  ASSERT_TRUE(file_is_open(lock_file));
  use_fake_clock();
  RunLock attempt;
  EXPECT_EQ(attempt.acquire(dir_.path(), 0).code, StatusCode::in_use);
  EXPECT_EQ(attempt.acquire(dir_.path(), 300).code, StatusCode::in_use);  // timed out
  EXPECT_FALSE(attempt.held());
  holder.reset();
  EXPECT_FALSE(file_is_open(lock_file));
}

// A folder where the lock file belongs: the lock cannot be had, at once and with the reason.
TEST_F(RunLocks, FolderInPlaceOfTheLockFileFailsAtOnceWithItsReason) {
  dir_.make_dirs(k_run_lock_file);
  use_fake_clock();
  RunLock lock;
  int told = 0;
  const Status s = lock.acquire(dir_.path(), 5000, [&] { ++told; });
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.code, StatusCode::in_use);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(told, 0);
  EXPECT_EQ(g_slept, 0);
}

// A named pipe in place of the lock file is no lock: refused as not a plain file, at once,
// by the probe and by the attempt, with nothing waited for.
TEST_F(RunLocks, PipeInPlaceOfTheLockFileIsRefusedAsNotAPlainFile) {
  ASSERT_TRUE(make_fifo(dir_.join(k_run_lock_file)));
  const struct Removed {
    std::string path;
    ~Removed() { remove_fifo(path); }
  } removed{dir_.join(k_run_lock_file)};
  use_fake_clock();
  EXPECT_EQ(RunLock::probe(dir_.path()).code, StatusCode::not_a_file);
  RunLock lock;
  int told = 0;
  EXPECT_EQ(lock.acquire(dir_.path(), 5000, [&] { ++told; }).code, StatusCode::not_a_file);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(told, 0);
  EXPECT_EQ(g_slept, 0);
}

// A symbolic link in place of the lock file is refused: the lock is never made or taken
// where the link points, whether there is a file there or not.
TEST_F(RunLocks, LinkInPlaceOfTheLockFileIsRefused) {
  TempDir outside;
  outside.write(k_run_lock_file, "");
  for (const char* target : {k_run_lock_file, "\\nothing.lock"}) {
    TempDir run;
    ASSERT_TRUE(make_symlink(outside.join(target), run.join(k_run_lock_file)));
#ifdef _WIN32
    // Under Wine a link to nowhere looks like no file at all until a file is made in its
    // place: only the attempt itself tells it, which the probe never makes.
    if (std::string(target) != k_run_lock_file) {
      EXPECT_TRUE(RunLock::probe(run.path()).ok()) << target;
    } else
#endif
    EXPECT_EQ(RunLock::probe(run.path()).code, StatusCode::refused_link) << target;
    RunLock lock;
    EXPECT_EQ(lock.acquire(run.path(), 0).code, StatusCode::refused_link) << target;
    EXPECT_FALSE(lock.held()) << target;
  }
  EXPECT_FALSE(outside.exists("\\nothing.lock"));
  // The file the link pointed to is not locked: its own folder's writer gets it.
  RunLock there;
  EXPECT_TRUE(there.acquire(outside.path(), 0).ok());
}

// The probe says what taking the lock would meet, and makes or holds nothing itself.
TEST_F(RunLocks, ProbeSaysWhatAnAttemptWouldMeetAndMakesNothing) {
  EXPECT_TRUE(RunLock::probe(dir_.path()).ok());
  EXPECT_FALSE(dir_.exists(k_run_lock_file));
  {
    RunLock holder;
    ASSERT_TRUE(holder.acquire(dir_.path(), 0).ok());
    EXPECT_EQ(RunLock::probe(dir_.path()).code, StatusCode::in_use);
    EXPECT_TRUE(holder.held());
  }
  EXPECT_TRUE(RunLock::probe(dir_.path()).ok());
  RunLock after;  // the probe kept nothing
  EXPECT_TRUE(after.acquire(dir_.path(), 0).ok());
  after.release();
  EXPECT_FALSE(file_is_open(dir_.join(k_run_lock_file)));

  EXPECT_EQ(RunLock::probe(dir_.path() + "\\missing").code, StatusCode::not_found);
  TempDir folder;
  folder.make_dirs(k_run_lock_file);
  const Status in_the_way = RunLock::probe(folder.path());
  EXPECT_FALSE(in_the_way.ok());
  EXPECT_NE(in_the_way.code, StatusCode::in_use);
  RunLock attempt;
  EXPECT_EQ(attempt.acquire(folder.path(), 0).code, in_the_way.code);
}

#ifndef _WIN32
// Wine turns the Win32 build's LockFileEx of the first byte into a record lock of that byte,
// taken by its server process: such a lock keeps ours out, and ours keeps it out.
TEST_F(RunLocks, RecordLockOfTheFirstByteAsWineTakesItExcludesBothWays) {
  const std::string path = dir_.join(k_run_lock_file);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  struct flock first_byte {};
  first_byte.l_type = F_WRLCK;
  first_byte.l_whence = SEEK_SET;
  first_byte.l_start = 0;
  first_byte.l_len = 1;
  {
    RunLock ours;
    ASSERT_TRUE(ours.acquire(dir_.path(), 0).ok());
    struct flock asked = first_byte;
    EXPECT_EQ(::fcntl(fd, F_SETLK, &asked), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << std::strerror(errno);
  }
  // Held by this process, the record lock goes as soon as any descriptor of the file is
  // closed (the failed attempt's own): it is taken anew before each look.
  struct flock taken = first_byte;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &taken), 0) << std::strerror(errno);
  RunLock ours;
  EXPECT_EQ(ours.acquire(dir_.path(), 0).code, StatusCode::in_use);
  taken = first_byte;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &taken), 0) << std::strerror(errno);
  EXPECT_EQ(RunLock::probe(dir_.path()).code, StatusCode::in_use);
  ::close(fd);
}

// A run directory that takes no new file (its data folders may still be writable): the lock
// cannot be made, and the probe says so without making it.
TEST_F(RunLocks, ReadOnlyRunDirectoryCannotMakeTheLock) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  dir_.make_dirs("\\data");
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  const Status probed = RunLock::probe(dir_.path());
  RunLock lock;
  const Status taken = lock.acquire(dir_.path(), 0);
  ::chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(probed.code, StatusCode::denied);
  EXPECT_EQ(taken.code, StatusCode::denied);
  EXPECT_FALSE(dir_.exists(k_run_lock_file));
}
#endif

}  // namespace
