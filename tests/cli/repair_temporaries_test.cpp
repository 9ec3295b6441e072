// `zuraded repair` of the temporaries of block list replacements: only those that no writer
// holds are leftovers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/disk.hpp"
#include "cli/data_run.hpp"
#include "support/links.hpp"

namespace {

using namespace data_tests;

// Only a temporary that its writer left behind is a leftover, by the replacement's own
// rule: exactly such a name, a plain file, no writer holding it. An update that is running
// keeps its temporary, and check --data does not count it.
TEST(Repair, KeepsEveryTemporaryThatIsNotALeftover) {
  namespace fs = std::filesystem;
  DiskFile writer = k_no_disk_file;  // the lock of a running update's temporary
  const struct {
    const char* name;
    std::function<std::string(const TempDir&)> plant;  // gives the relative path planted
    bool running;                                      // said to be a running update's own
  } cases[] = {
      {"held by its writer, whatever its number",
       [&writer](const TempDir& r) {
         const std::string t = temp_of(k_list_concept, ended_pid(), 0);
         r.write(t, std::string(44, 'x'));
         EXPECT_TRUE(disk_lock_open(r.path() + t, writer).ok());  // the core's form
         EXPECT_TRUE(disk_lock_try(writer).ok());
         return t;
       },
       true},
      {"a folder of a leftover's name",
       [](const TempDir& r) {
         const std::string t = temp_of(k_list_concept, ended_pid(), 1);
         r.make_dirs(t);
         return t;
       },
       false},
      {"a leading zero in the process id",
       [](const TempDir& r) {
         const std::string t = std::string(k_list_concept) + ".0" + std::to_string(ended_pid()) + "-1.tmp";
         r.write(t, "x");
         return t;
       },
       false},
      {"a link of a leftover's name",
       [](const TempDir& r) {
         const std::string t = temp_of(k_list_concept, ended_pid(), 2);
         EXPECT_TRUE(make_symlink(r.join(k_list_industry), r.join(t)));
         return t;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out_clean(run);
    const std::string planted = c.plant(run);
    const CliRun check = run_in(run, {"check", "--data"});
    EXPECT_FALSE(contains(check.out, "leftovers of an interrupted")) << check.out;
    EXPECT_EQ(contains(check.out, "(a block list update is running now: userdata\\SelfData\\"), c.running)
        << check.out;
    for (const char* mode : {"--dry-run", "--wait"}) {
      std::vector<std::string> args = {"repair", mode};
      if (std::string(mode) == "--wait") args.push_back("0");
      const CliRun r = run_in(run, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(contains(r.out, "nothing to repair\n")) << r.out;
      EXPECT_EQ(
          contains(r.out, "bytes of an update of \xE6\xA6\x82\xE5\xBF\xB5.str that is running now: kept\n"),
          c.running)
          << r.out;
      EXPECT_TRUE(run.exists(planted)) << mode;
    }
    if (writer != k_no_disk_file) disk_close(writer);
    writer = k_no_disk_file;
  }
}

// The number in a temporary's name is no process of this system's to ask about: the other
// build's writer wrote it (a Win32 process id read natively, or the reverse). One that no
// writer holds is a leftover, even when its number is that of a process running here.
TEST(Repair, ATemporaryNoWriterHoldsIsALeftoverWhateverItsNumber) {
  const unsigned long numbers[] = {this_process_id(), other_running_process_id(), ended_pid()};
  TempDir run;
  lay_out_clean(run);
  for (std::size_t i = 0; i < 3; ++i) run.write(temp_of(k_list_concept, numbers[i], static_cast<int>(i)), "x");
  const CliRun check = run_in(run, {"check", "--data"});
  EXPECT_TRUE(contains(check.out, "leftovers of an interrupted block list update: 3\n")) << check.out;
  EXPECT_FALSE(contains(check.out, "running now")) << check.out;
  const CliRun r = run_in(run, {"repair"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "3 repaired\n")) << r.out;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(run.exists(temp_of(k_list_concept, numbers[i], static_cast<int>(i))));
}

#ifdef _WIN32
// A temporary that is still open (whoever holds it) stays, even when its process has ended.
TEST(Repair, KeepsATemporaryThatIsOpen) {
  TempDir run;
  lay_out_clean(run);
  const std::string t = temp_of(k_list_concept, ended_pid(), 0);
  run.write(t, "partial");
  const HANDLE held = CreateFileA(run.join(t).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const CliRun r = run_in(run, {"repair"});
  CloseHandle(held);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "nothing to repair\n")) << r.out;
  EXPECT_TRUE(run.exists(t));
  EXPECT_TRUE(contains(run_in(run, {"repair"}).out, "1 repaired\n"));
  EXPECT_FALSE(run.exists(t));
}
#endif

}  // namespace
