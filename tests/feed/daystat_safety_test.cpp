// The daily statistics store when writing goes wrong: failed and short writes (injected
// through the disk seam, and on a real full file system), links in the data folders, and a
// second writer holding the run directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/disk.hpp"
#include "base/run_lock.hpp"
#include "feed/daystat_store.hpp"
#include "feed_fixtures.hpp"
#include "support/links.hpp"

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace {

using namespace feed_test;

const Bytes k_day_15706 = {0x5A, 0x3D};
const Bytes k_day_15707 = {0x5B, 0x3D};
const std::string k_header_15706("\xAA\x01\x89\xFF\x5A\x3D", 6);
const char k_file[] = "\\data\\B$\\DAYSTAT\\880301.DAT";

// A file of n records of day 15706 (the last day), each record's bytes 2.. set to fill.
std::string file_of(int n, char fill = '\x11') {
  std::string record = std::string("\x5A\x3D", 2) + std::string(26, fill);
  std::string out = k_header_15706;
  for (int i = 0; i < n; ++i) out += record;
  return out;
}

// ---- failures injected between the files layer and the system ----

// Which disk write fails (counted from 1 over a store), and how many of its bytes reach the
// file first; -1: none fails.
int g_failing_write = -1;
std::int64_t g_bytes_before_failure = 0;
int g_writes = 0;

Status failing_write(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  if (++g_writes != g_failing_write) return disk_write_at(f, offset, data, n);
  if (g_bytes_before_failure > 0) disk_write_at(f, offset, data, std::min(n, g_bytes_before_failure));
  return status_of(StatusCode::no_space, 28);
}

struct InjectedCase {
  const char* name;
  bool file_there;
  std::string before;
  Bytes day;
  int failing_write;
  std::int64_t bytes_before_failure;
};

class StoreWriteFailures : public RunDirTest {
 protected:
  void TearDown() override {
    set_disk_hooks({});
    RunDirTest::TearDown();
  }
};

TEST_F(StoreWriteFailures, FailedOrShortWriteLeavesTheFileAsItWas) {
  const InjectedCase cases[] = {
      // A new day: the record is appended first, then the header's day number.
      {"record of a new day fails", true, file_of(1), k_day_15707, 1, 0},
      {"record of a new day cut short", true, file_of(1), k_day_15707, 1, 2},
      {"record of a new day one byte short", true, file_of(3), k_day_15707, 1, 27},
      {"header after the record fails", true, file_of(1), k_day_15707, 2, 0},
      // A new file is removed again.
      {"new file fails", false, "", k_day_15707, 1, 0},
      {"new file cut short", false, "", k_day_15707, 1, 30},
      // A file left empty by an interrupted create stays empty.
      {"empty file cut short", true, "", k_day_15707, 1, 10},
      // The same day, overwritten in place.
      {"same day fails", true, file_of(2), k_day_15706, 1, 0},
  };
  for (const InjectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file_there) dir_.write(k_file, c.before);
    g_writes = 0;
    g_failing_write = c.failing_write;
    g_bytes_before_failure = c.bytes_before_failure;
    set_disk_hooks({failing_write, nullptr});
    const StoreReport r =
        store_daily_statistics(ranking_list({entry("880301")}), ListKind::block, c.day, config_, events_);
    set_disk_hooks({});

    EXPECT_EQ(dir_.exists(k_file), c.file_there);
    EXPECT_EQ(dir_.read(k_file), c.before);
    EXPECT_EQ(r.written, 0);
    EXPECT_EQ(r.failed, 1);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].relative_path, k_file);
    EXPECT_EQ(r.failures[0].status.code, StatusCode::no_space);
    EXPECT_EQ(r.failures[0].status.system_error, 28);
    EXPECT_FALSE(r.complete());
    std::filesystem::remove(std::filesystem::path(dir_.join(k_file)));
  }
}

TEST_F(StoreWriteFailures, ReportKeepsTheFirstFewFailuresAndCountsAll) {
  std::vector<std::string> entries;
  for (int i = 0; i < 8; ++i) entries.push_back(entry("88030" + std::to_string(i)));
  set_disk_hooks(
      {[](DiskFile, std::int64_t, const void*, std::int64_t) { return status_of(StatusCode::denied, 5); },
       nullptr});
  const StoreReport r =
      store_daily_statistics(ranking_list(entries), ListKind::block, k_day_15706, config_, events_);
  set_disk_hooks({});
  EXPECT_EQ(r.failed, 8);
  ASSERT_EQ(r.failures.size(), static_cast<std::size_t>(k_store_failures_kept));
  EXPECT_EQ(r.failures[0].relative_path, "\\data\\B$\\DAYSTAT\\880300.DAT");
  EXPECT_EQ(r.failures[4].relative_path, "\\data\\B$\\DAYSTAT\\880304.DAT");
  EXPECT_EQ(r.failures[4].status.code, StatusCode::denied);
}

// ---- a real full file system ----

#ifndef _WIN32
// A small tmpfs mounted as the run directory (which needs root).
class FullDisk : public RunDirTest {
 protected:
  void SetUp() override {
    RunDirTest::SetUp();
    dir_.make_dirs("\\mnt");
    mount_point_ = dir_.join("\\mnt");
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    }
    mounted_ = true;
    for (const char* market : {"SH", "SZ", "B$"})
      dir_.make_dirs(std::string("\\mnt\\data\\") + market + "\\DAYSTAT");
    config_.run_dir = mount_point_;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
    RunDirTest::TearDown();
  }
  // Writes into the file system until it has no room left.
  void fill_up() {
    std::FILE* f = std::fopen(dir_.join("\\mnt\\filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    while (std::fwrite("f", 1, 1, f) == 1) {
    }
    std::fclose(f);
  }

  std::string mount_point_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AppendThatFindsNoRoomLeavesTheFileAsItWas) {
  // 146 records are 4094 bytes: one more needs a second page, which a full tmpfs refuses
  // after two bytes. 145 records (4066 bytes) still have room in their page.
  const std::string no_room_before = file_of(146);
  const std::string room_before = file_of(145);
  const std::string same_day_before =
      std::string("\xAA\x01\x89\xFF\x5B\x3D\x5B\x3D", 8) + std::string(26, 'x');
  dir_.write("\\mnt\\data\\B$\\DAYSTAT\\880001.DAT", no_room_before);
  dir_.write("\\mnt\\data\\B$\\DAYSTAT\\880002.DAT", room_before);
  dir_.write("\\mnt\\data\\B$\\DAYSTAT\\880004.DAT", same_day_before);
  fill_up();

  const StoreReport r = store_daily_statistics(
      ranking_list({entry("880001"), entry("880002"), entry("880003"), entry("880004")}), ListKind::block,
      k_day_15707, config_, events_);

  EXPECT_EQ(dir_.read("\\mnt\\data\\B$\\DAYSTAT\\880001.DAT"), no_room_before);
  const std::string appended = dir_.read("\\mnt\\data\\B$\\DAYSTAT\\880002.DAT");
  ASSERT_EQ(appended.size(), room_before.size() + 28);
  EXPECT_EQ(appended.substr(4, 2), "\x5B\x3D");
  EXPECT_FALSE(dir_.exists("\\mnt\\data\\B$\\DAYSTAT\\880003.DAT"));  // created, then removed again
  const std::string overwritten = dir_.read("\\mnt\\data\\B$\\DAYSTAT\\880004.DAT");
  EXPECT_EQ(overwritten.size(), 34u);
  EXPECT_NE(overwritten, same_day_before);
  EXPECT_EQ(r.written, 2);
  EXPECT_EQ(r.failed, 2);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].relative_path, "\\data\\B$\\DAYSTAT\\880001.DAT");
  EXPECT_EQ(r.failures[1].relative_path, "\\data\\B$\\DAYSTAT\\880003.DAT");
  for (const StoreFailure& f : r.failures) {
    EXPECT_EQ(f.status.code, StatusCode::no_space);
    EXPECT_EQ(f.status.system_error, ENOSPC);
  }
}
#endif

// ---- links ----

// Nothing is written through a link in a DAYSTAT folder: neither into the outside file it
// points to (even one of a daily statistics file's length) nor by creating the file that a
// dangling link names.
class StoreLinks : public RunDirTest {
 protected:
  void SetUp() override {
    RunDirTest::SetUp();
    outside_.write("\\outside.DAT", file_of(1));
    ASSERT_TRUE(make_symlink(outside_.join("\\outside.DAT"), dir_.join("\\data\\SH\\DAYSTAT\\600000.DAT")));
    ASSERT_TRUE(make_symlink(outside_.join("\\made.DAT"), dir_.join("\\data\\SH\\DAYSTAT\\600001.DAT")));
  }
  TempDir outside_;
};

TEST_F(StoreLinks, AreRefusedAndCountAsFailed) {
  const StoreReport r =
      store_daily_statistics(ranking_list({entry("600000"), entry("600001"), entry("600002")}),
                             ListKind::stock, k_day_15707, config_, events_);
  EXPECT_EQ(outside_.read("\\outside.DAT"), file_of(1));
  EXPECT_FALSE(outside_.exists("\\made.DAT"));
  EXPECT_EQ(dir_.read("\\data\\SH\\DAYSTAT\\600002.DAT").size(), 34u);
  EXPECT_EQ(r.written, 1);
  EXPECT_EQ(r.failed, 2);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].relative_path, "\\data\\SH\\DAYSTAT\\600000.DAT");
  EXPECT_EQ(r.failures[1].relative_path, "\\data\\SH\\DAYSTAT\\600001.DAT");
  for (const StoreFailure& f : r.failures) EXPECT_EQ(f.status.code, StatusCode::refused_link);
}

// ---- a second writer ----

using StoreLock = RunDirTest;

TEST_F(StoreLock, ListWaitsForAnotherWriterThenFailsWholeWithInUse) {
  RunLock other;
  ASSERT_TRUE(other.acquire(dir_.path(), 0).ok());
  const StoreReport r = store_daily_statistics(ranking_list({entry("880301"), entry("000001")}),
                                               ListKind::block, k_day_15706, config_, events_);
  EXPECT_FALSE(dir_.exists("\\data\\B$\\DAYSTAT\\880301.DAT"));
  EXPECT_FALSE(dir_.exists("\\data\\SH\\DAYSTAT\\000001.DAT"));
  EXPECT_EQ(r.entries, 2);
  EXPECT_EQ(r.written, 0);
  // Said once for the list: no entry was tried, so none counts as failed.
  EXPECT_EQ(r.lock.code, StatusCode::in_use);
  EXPECT_EQ(r.failed, 0);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_FALSE(r.complete());
  // The whole bound waited (on the test clock).
  std::int64_t waited = 0;
  for (const std::int32_t ms : FakeClock::sleeps()) waited += ms;
  EXPECT_EQ(waited, k_store_lock_wait_ms);
  EXPECT_EQ(events_.waits, std::vector<Text>{dir_.path() + k_run_lock_file});  // said once

  // Once the other writer is done, the list goes in.
  other.release();
  const StoreReport again = store_daily_statistics(ranking_list({entry("880301"), entry("000001")}),
                                                   ListKind::block, k_day_15706, config_, events_);
  EXPECT_EQ(again.written, 2);
}

// Where the lock cannot be made (a folder of its name here; a read-only run directory is
// the other case), the list fails at once, with the reason, once.
TEST_F(StoreLock, LockThatCannotBeMadeFailsTheListAtOnceWithItsReason) {
  dir_.make_dirs(k_run_lock_file);
  const StoreReport r = store_daily_statistics(ranking_list({entry("880301"), entry("000001")}),
                                               ListKind::block, k_day_15706, config_, events_);
  EXPECT_FALSE(dir_.exists("\\data\\B$\\DAYSTAT\\880301.DAT"));
  EXPECT_FALSE(r.lock.ok());
  EXPECT_NE(r.lock.code, StatusCode::in_use);
  EXPECT_EQ(r.failed, 0);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_FALSE(r.complete());
  EXPECT_TRUE(FakeClock::sleeps().empty());  // no wait, no entry pauses
  EXPECT_TRUE(events_.waits.empty());
}

}  // namespace
