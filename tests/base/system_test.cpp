// System services: file queries, paths, the run directory, the clock and its hooks, and
// the dispatch of window messages.
#include "base/system.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/disk.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(FileQueries, ExistsAndSizeOfFilesDirectoriesAndMissingPaths) {
  TempDir dir;
  dir.write("\\five.bin", "12345");
  dir.write("\\empty.bin", "");
  dir.make_dirs("\\sub");
  struct Case {
    const char* name;
    Text path;
    bool exists;
    std::int64_t size;
  } const cases[] = {
      {"file", dir.path() + "\\five.bin", true, 5},
      {"empty file", dir.path() + "\\empty.bin", true, 0},
      {"directory", dir.path() + "\\sub", true, 0},
      {"directory with a backslash", dir.path() + "\\sub\\", true, 0},
      {"missing", dir.path() + "\\missing.bin", false, -1},
      {"missing directory", dir.path() + "\\no\\five.bin", false, -1},
      {"empty path", "", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_exists(c.path), c.exists) << c.name;
    EXPECT_EQ(file_size(c.path), c.size) << c.name;
  }
}

TEST(FileQueries, SizeIsTheLow32Bits) {
  TempDir dir;
  dir.write("\\big.bin", "");
  std::error_code ec;
  std::filesystem::resize_file(std::filesystem::path(dir.join("\\big.bin")), (std::uintmax_t{1} << 32) + 7,
                               ec);
  if (ec) GTEST_SKIP() << "no room for a sparse 4 GB file: " << ec.message();
  EXPECT_EQ(file_size(dir.path() + "\\big.bin"), 7);
}

TEST(DirectoryOf, CutsAtTheLastSeparator) {
  struct Case {
    Text path, directory;
  } const cases[] = {
      {"C:\\Host\\bin\\host.exe", "C:\\Host\\bin"},
      {"C:\\host.exe", "C:"},
      {"\\host.exe", ""},
      {"host.exe", ""},
      {"", ""},
      {"/opt/host/host", "/opt/host"},
      // 俓 ends in 0x5C, which is no separator there.
      {"C:\\\xD0\xD0\\\x82\x5C.exe", "C:\\\xD0\xD0"},
      {"C:\\a\\\x82\x5C", "C:\\a"},
  };
  for (const Case& c : cases) EXPECT_EQ(directory_of(c.path), c.directory) << c.path;
}

TEST(RunDirectory, SetValueIsGivenBack) {
  const Text before = run_directory();
  set_run_directory("C:\\Host");
  EXPECT_EQ(run_directory(), "C:\\Host");
  run_directory_release();
  EXPECT_EQ(run_directory(), "");
  set_run_directory(before);
}

TEST(MainExecutablePath, NamesThisTestProgramInAnExistingDirectory) {
  const Text path = main_executable_path();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.find("tests_base"), Text::npos) << path;
  EXPECT_TRUE(file_exists(path));
  EXPECT_TRUE(file_exists(directory_of(path)));
  EXPECT_EQ(file_size(directory_of(path)), 0);  // a directory
}

#ifndef _WIN32
TEST(PathFromSystem, TurnsUtf8IntoGbkWhereItCan) {
  EXPECT_EQ(path_from_system("/opt/host"), "/opt/host");
  EXPECT_EQ(path_from_system("/opt/\xE8\xA1\x8C\xE4\xB8\x9A"), "/opt/\xD0\xD0\xD2\xB5");  // 行业
  EXPECT_EQ(path_from_system("/opt/\xFF\xFE"), "/opt/\xFF\xFE");  // not UTF-8: as it is
}

TEST(RunDirectoryFromSystem, OnlyThePartBelowItIsMapped) {
  const Text before = run_directory();
  const struct {
    const char* system_dir;  // as the system spells it
    const char* core_dir;    // run_directory() after it
    const char* relative;    // appended to run_directory()
    const char* mapped;      // disk_system_path of the whole
  } cases[] = {
      {"/h/a\\b", "/h/a\\b", "\\data\\SH", "/h/a\\b/data/SH"},
      {"/h/a\\b", "/h/a\\b", "", "/h/a\\b"},
      {"/h/\xE8\xA1\x8C", "/h/\xD0\xD0", "\\\xD0\xD0.str", "/h/\xE8\xA1\x8C/\xE8\xA1\x8C.str"},  // 行
      {"/h/caf\xE9t\xE9", "/h/caf\xE9t\xE9", "\\x", "/h/caf\xE9t\xE9/x"},
      {"/h/\xD0", "/h/\xD0", "\\x", "/h/\xD0/x"},  // a lone lead byte before the separator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system_dir);
    set_run_directory_from_system(c.system_dir);
    EXPECT_EQ(run_directory(), c.core_dir);
    EXPECT_EQ(disk_system_path(run_directory() + c.relative), c.mapped);
  }
  // Paths that do not continue the run directory with a separator are mapped whole.
  set_run_directory_from_system("/h/a\\b");
  EXPECT_EQ(disk_system_path("/h/a\\bc\\d"), "/h/a/bc/d");
  EXPECT_EQ(disk_system_path("/h/a\\"), "/h/a/");
  // A run directory set in the core's form is mapped whole, as before.
  set_run_directory("/h/a\\b");
  EXPECT_EQ(disk_system_path("/h/a\\b\\c"), "/h/a/b/c");
  set_run_directory(before);
}
#endif

// ---- the clock ----

std::vector<std::int32_t> g_slept;
std::int32_t fixed_uptime() { return -5; }
void record_sleep(std::int32_t n) { g_slept.push_back(n); }

TEST(ClockHooks, ReplaceTheClockAndTheSleepUntilRemoved) {
  g_slept.clear();
  set_clock_hooks({&fixed_uptime, &record_sleep});
  EXPECT_EQ(uptime_ms(), -5);
  sleep_ms(30);
  sleep_ms(-5);  // counts as 0
  set_clock_hooks({});
  EXPECT_EQ(g_slept, (std::vector<std::int32_t>{30, 0}));
  EXPECT_NE(uptime_ms(), -5);
}

TEST(Clock, UptimeAdvancesByAboutTheTimeSlept) {
  const std::uint32_t before = static_cast<std::uint32_t>(uptime_ms());
  sleep_ms(40);
  const std::uint32_t waited = static_cast<std::uint32_t>(uptime_ms()) - before;
  EXPECT_GE(waited, 30u);
  EXPECT_LT(waited, 10000u);
  sleep_ms(-1000);  // returns at once
}

#ifdef _WIN32
// ---- window messages ----
// Thread messages stand in for a window's: a window would bring up Wine's desktop process,
// which outlives the test.

TEST(ProcessEvents, TakesTheWaitingMessagesAndLeavesTheQuitMessageQueued) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  process_events();  // nothing waiting: returns at once
  const DWORD self = GetCurrentThreadId();
  ASSERT_TRUE(PostThreadMessageA(self, WM_APP + 1, 1, 0));
  ASSERT_TRUE(PostThreadMessageA(self, WM_APP + 1, 2, 0));
  PostQuitMessage(7);
  ASSERT_TRUE(PostThreadMessageA(self, WM_APP + 1, 3, 0));
  process_events();
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

int g_ticks = 0;
void CALLBACK count_tick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

// A wait on the user-interface thread keeps its messages flowing: the timer's ticks are
// handled during the wait. A quit message ends it and stays queued for the thread's loop.
TEST(WaitDispatching, HandlesMessagesAsTheyComeAndEndsForAQuitMessage) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  g_ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, &count_tick);
  ASSERT_NE(timer, 0u);
  const DWORD before = GetTickCount();
  EXPECT_TRUE(wait_dispatching_ms(300));
  EXPECT_GE(GetTickCount() - before, 290u);  // the whole time, messages or not
  EXPECT_GE(g_ticks, 2);
  const int ticks = g_ticks;
  PostQuitMessage(3);
  EXPECT_FALSE(wait_dispatching_ms(600000));
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_ticks, ticks);  // nothing dispatched past the quit message
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

TEST(ProcessEvents, DispatchesAWaitingTimerMessage) {
  g_ticks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, &count_tick);
  ASSERT_NE(timer, 0u);
  Sleep(50);  // the timer is due
  process_events();
  KillTimer(nullptr, timer);
  EXPECT_GE(g_ticks, 1);
}
#endif

}  // namespace
