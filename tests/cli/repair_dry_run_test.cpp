// `zuraded repair --dry-run`: nothing changed, the lock looked at without being taken, and the
// real run predicted.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/run_lock.hpp"
#include "base/status.hpp"
#include "cli/data_run.hpp"
#include "support/links.hpp"

namespace {

using namespace data_tests;

// The files of a run directory with their bytes and times, to show that nothing changed.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> tree_of(const TempDir& run) {
  namespace fs = std::filesystem;
  std::map<std::string, std::pair<std::string, fs::file_time_type>> tree;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(run.path()))) {
    std::error_code ec;
    const std::string bytes =
        e.is_regular_file() ? read_native_file(e.path().string()) : std::string("(other)");
    tree[e.path().string()] = {bytes, fs::last_write_time(e.path(), ec)};
  }
  return tree;
}

// A dry run changes nothing, makes no lock file, and says what the real run will do: a
// copy that cannot be made because something has the copy's name fails the real run, so
// the dry run says "would fail" and exits as the real run does.
TEST(Repair, DryRunChangesNothingAndPredictsTheRealRun) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const TempDir&, const std::string& bak)> in_the_way;
  } cases[] = {
      {"a file", [](const TempDir& r, const std::string& bak) { r.write(bak, "an earlier copy"); }},
      {"a folder", [](const TempDir& r, const std::string& bak) { r.make_dirs(bak); }},
      {"a link",
       [](const TempDir& r, const std::string& bak) {
         EXPECT_TRUE(make_symlink(r.join("\\data\\SH\\DAYSTAT\\000001.DAT"), r.join(bak)));
       }},
#ifndef _WIN32
      // Under Wine a link to nowhere looks like no file at all until a file is made in its
      // place: the dry run cannot see it.
      {"a dangling link",
       [](const TempDir& r, const std::string& bak) {
         fs::create_symlink(fs::path(r.join("\\nothing.DAT")), fs::path(r.join(bak)));
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out_clean(run);
    run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
    run.write("\\data\\SZ\\DAYSTAT\\000002.DAT", k_torn);
    c.in_the_way(run, "\\data\\SZ\\DAYSTAT\\000002.DAT.bak");
    run.write(temp_of(k_list_rating, ended_pid(), 0), "partial");
    const auto before = tree_of(run);

    const CliRun dry = run_in(run, {"repair", "--dry-run"});
    EXPECT_EQ(tree_of(run), before);
    EXPECT_FALSE(run.exists(k_run_lock_file));
    EXPECT_TRUE(
        contains(dry.out,
                 "data\\SZ\\DAYSTAT\\000002.DAT: 48 bytes, the last 14 bytes a record cut short: would fail: "
                 "the copy 000002.DAT.bak could not be made (it is already there: move it away first)\n"))
        << dry.out;
    EXPECT_TRUE(contains(dry.out, "2 to repair, 1 would fail\n")) << dry.out;

    const CliRun real = run_in(run, {"repair"});
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(real.status, 1);
    EXPECT_TRUE(contains(
        real.out,
        "data\\SZ\\DAYSTAT\\000002.DAT: 48 bytes, the last 14 bytes a record cut short: not repaired: "
        "the copy 000002.DAT.bak could not be made (it is already there: move it away first)\n"))
        << real.out;
    EXPECT_TRUE(contains(real.out, "2 repaired, 1 failed\n")) << real.out;
    EXPECT_EQ(run.read("\\data\\SZ\\DAYSTAT\\000002.DAT"), k_torn);
    EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), dat({k_today}));
  }
}

// The lock, in a dry run: looked at, never made or taken. Held by another writer, the dry run
// says that the real run would wait; where it cannot be had, both fail alike.
TEST(Repair, DryRunLooksAtTheLockWithoutTakingIt) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  {
    RunLock store;
    ASSERT_TRUE(store.acquire(run.path(), 0).ok());
    const CliRun dry = run_in(run, {"repair", "--dry-run", "--wait", "7"});
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_TRUE(
        contains(dry.out, platform_text("the lock zuraded.lock is held now (the plug-in or zuraded feed is "
                                        "storing): the real run would wait for it, at most 7 s\n")))
        << dry.out;
    EXPECT_TRUE(contains(dry.out, "1 to repair\n")) << dry.out;
    // The store's lock is still what the system sees: the dry run neither took nor dropped it.
    EXPECT_TRUE(store.held());
    EXPECT_EQ(RunLock::probe(run.path()).code, StatusCode::in_use);
  }
  TempDir blocked;
  lay_out_clean(blocked);
  blocked.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  blocked.make_dirs(k_run_lock_file);
  const CliRun dry = run_in(blocked, {"repair", "--dry-run"});
  const CliRun real = run_in(blocked, {"repair"});
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(real.status, 1);
  const std::string why =
      "the lock zuraded.lock could not be had: zuraded.lock is a folder, where the file of "
      "that name belongs (";
  EXPECT_TRUE(contains(dry.err, why)) << dry.err;
  EXPECT_TRUE(contains(dry.err, "; the real run would change nothing\n")) << dry.err;
  EXPECT_TRUE(contains(real.err, why)) << real.err;
  EXPECT_EQ(blocked.read("\\data\\SH\\DAYSTAT\\600001.DAT"), k_torn);
}

}  // namespace
