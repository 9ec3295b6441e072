// The host check in a run directory of its own, and the library's start-up and clean-up.
#include "app/host_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/startup.hpp"
#include "base/files.hpp"
#include "base/system.hpp"
#include "support/temp_dir.hpp"

namespace {

// Fills a temporary folder with a module file and marker files, then compares the detailed report
// for that folder with the yes-or-no host_check(), which takes no argument and depends on the
// global run directory. The fixture therefore points that global at its own folder before each
// test and puts the old value back afterwards. The start-up and clean-up tests have no fixture, so
// they save and restore the global themselves.
constexpr const char* k_module = "\\KVT_StockBrowser.dll";
const char* const k_sentinels[] = {"\\KVTEDB.dll", "\\KVTExcel.dll", "\\KVTRTD.dll", "\\voruruve.dll",
                                   "\\zlib.dll"};

class HostCheck : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = run_directory();
    set_run_directory(dir_.path());
  }
  void TearDown() override { set_run_directory(saved_); }

  void module_of_size(std::uintmax_t size) const { dir_.write_sparse(k_module, size); }

  TempDir dir_;
  Text saved_;
};

TEST_F(HostCheck, PassesOnlyWithTheModuleOfExactlyTheExpectedSize) {
  struct Case {
    std::intmax_t size;  // -1: no module
    // One byte either side of 10380800 fails, so the size must be equal, not merely large enough.
    bool passes;
  } const cases[] = {{10380800, true}, {10380799, false}, {10380801, false}, {0, false}, {-1, false}};
  for (const Case& c : cases) {
    // Without this the -1 case would find the empty file left by the case before it. Removing a
    // file that is not there is no error.
    std::filesystem::remove(std::filesystem::path(dir_.join(k_module)));
    if (c.size >= 0) module_of_size(static_cast<std::uintmax_t>(c.size));
    const HostCheckReport report = host_check_report(dir_.path());
    EXPECT_EQ(report.passed, c.passes) << c.size;
    EXPECT_EQ(report.browser_size, c.size) << c.size;
    EXPECT_EQ(report.sentinel, "") << c.size;
    EXPECT_EQ(host_check(), c.passes) << c.size;
  }
}

TEST_F(HostCheck, EachSentinelAloneFailsTheCheckAndIsNamed) {
  module_of_size(10380800);
  for (const char* sentinel : k_sentinels) {
    dir_.write(sentinel, "x");
    const HostCheckReport report = host_check_report(dir_.path());
    EXPECT_FALSE(report.passed) << sentinel;
    EXPECT_EQ(report.sentinel, sentinel);
    EXPECT_FALSE(host_check()) << sentinel;
    // Leaves one sentinel at a time, and none for the final check, which must pass on the module
    // alone.
    std::filesystem::remove(std::filesystem::path(dir_.join(sentinel)));
  }
  EXPECT_TRUE(host_check());
}

TEST_F(HostCheck, DirectoryNamedLikeASentinelCounts) {
  module_of_size(10380800);
  dir_.make_dirs("\\zlib.dll");
  const HostCheckReport report = host_check_report(dir_.path());
  EXPECT_FALSE(report.passed);
  EXPECT_EQ(report.sentinel, "\\zlib.dll");
}

// The reason the log, the status file and zuraded check all give, from what the check found,
// in both languages: a sentinel or a module that is a directory is named as one.
TEST_F(HostCheck, TheReasonSaysWhatWasFoundInEitherLanguage) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> lay_out;
    const char* en;
    const char* zh;
  } cases[] = {
      {"passes", [](const TempDir& d) { d.write_sparse(k_module, 10380800); },
       "no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes",
       "没有表明其他版本的标记文件，KVT_StockBrowser.dll 正好是 10,380,800 字节"},
      {"a sentinel", [](const TempDir& d) { d.write("\\KVTRTD.dll", "x"); },
       "this terminal's version is not the one zuraded is made for: KVTRTD.dll in its folder marks another "
       "version",
       "这个终端不是 zuraded 适用的版本：终端文件夹里的 KVTRTD.dll 表明它是另一个版本"},
      {"a sentinel's directory", [](const TempDir& d) { d.make_dirs("\\zlib.dll"); },
       "this terminal's version is not the one zuraded is made for: a directory named zlib.dll in its folder "
       "marks another version",
       "这个终端不是 zuraded 适用的版本：终端文件夹里有一个名为 zlib.dll 的文件夹，表明它是另一个版本"},
      {"no module", [](const TempDir&) {},
       "KVT_StockBrowser.dll is not in this folder, so this is not the folder of the terminal zuraded is "
       "made for",
       "这个文件夹里没有 KVT_StockBrowser.dll，所以它不是 zuraded 适用的终端的文件夹"},
      {"the module a byte short", [](const TempDir& d) { d.write_sparse(k_module, 10380799); },
       "this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is 10,380,799 "
       "bytes, where the version zuraded is made for has one of 10,380,800 bytes",
       "这个终端不是 zuraded 适用的版本：它的 KVT_StockBrowser.dll 有 10,380,799 字节，而 zuraded "
       "适用的版本中"
       "这个文件正好是 10,380,800 字节"},
      {"the module a directory", [](const TempDir& d) { d.make_dirs(k_module); },
       "this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is a directory, "
       "where the version zuraded is made for has a file of 10,380,800 bytes",
       "这个终端不是 zuraded 适用的版本：它的 KVT_StockBrowser.dll 是一个文件夹，而 zuraded "
       "适用的版本中这是一个 "
       "10,380,800 字节的文件"},
  };
  for (const auto& c : cases) {
    const TempDir dir;
    c.lay_out(dir);
    const HostCheckReport report = host_check_report(dir.path());
    EXPECT_EQ(host_check_reason(report, Language::en), c.en) << c.name;
    EXPECT_EQ(host_check_reason(report, Language::zh), c.zh) << c.name;
    EXPECT_EQ(host_check_reason(report), c.en) << c.name;  // the tests' language in force
  }
}

TEST_F(HostCheck, FirstSentinelInOrderIsReportedAndTheModuleNotLookedAt) {
  module_of_size(10380800);
  // Created in the reverse of the reported order, so the result cannot come from the order of
  // creation.
  dir_.write("\\zlib.dll", "x");
  dir_.write("\\KVTEDB.dll", "x");
  const HostCheckReport report = host_check_report(dir_.path());
  EXPECT_FALSE(report.passed);
  EXPECT_EQ(report.sentinel, "\\KVTEDB.dll");
  // The module is present with the right size, so -1 here means that its size was not read.
  EXPECT_EQ(report.browser_size, -1);
}

TEST_F(HostCheck, LooksAtTheRunDirectoryOnly) {
  TempDir other;
  other.write_sparse(k_module, 10380800);
  EXPECT_FALSE(host_check());
  set_run_directory(other.path());
  EXPECT_TRUE(host_check());
}

// The folder in which the build put this program, as the system names it: under Wine the
// build's Unix path is on drive Z:.
Text program_directory() {
  std::string dir = ZR_TEST_PROGRAM_DIR;
#ifdef _WIN32
  // For example, "/b/tests" becomes "Z:/b/tests" and then "Z:\b\tests".
  if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
  std::replace(dir.begin(), dir.end(), '/', '\\');
#endif
  return dir;
}

#ifdef _WIN32
Text lower(Text t) {
  // std::tolower is undefined for negative values other than EOF, which bytes from 0x80 up would
  // give where char is signed.
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}
#endif

TEST(Startup, FixesTheRunDirectoryAsTheExecutablesDirectory) {
  const Text saved = run_directory();
  set_run_directory("elsewhere");
  // The working directory is another one, so that it cannot pass for the program's.
  TempDir elsewhere;
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(elsewhere.path()));
  library_startup();
  std::filesystem::current_path(working);
#ifdef _WIN32
  EXPECT_EQ(lower(run_directory()), lower(program_directory()));  // the system's names ignore case
#else
  EXPECT_EQ(run_directory(), program_directory());
#endif
  set_run_directory(saved);
}

TEST(Cleanup, ClosesTheFilesStillOpenAndReleasesTheRunDirectory) {
  const Text saved = run_directory();
  TempDir dir;
  dir.write("\\open.dat", "x");
  const FileHandle disk = file_open(dir.path() + "\\open.dat");
  const FileHandle memory = memory_file_open();
  // Both handles must be good first, or the -1 lengths after the clean-up would prove nothing.
  ASSERT_GT(disk, 0);
  ASSERT_GT(memory, 0);
  library_cleanup();
  EXPECT_EQ(file_length(disk), -1);
  EXPECT_EQ(file_length(memory), -1);
  EXPECT_EQ(run_directory(), "");
  set_run_directory(saved);
}

}  // namespace
