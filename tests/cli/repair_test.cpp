// `zuraded repair` of torn appends: the cut with its copy, the files it leaves as they are, the
// room it needs, the stores' lock, and a large sparse file in bounded memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/disk.hpp"
#include "base/numbers.hpp"
#include "base/run_lock.hpp"
#include "base/status.hpp"
#include "cli/data_run.hpp"
#include "cli/escaping.hpp"
#include "support/links.hpp"

namespace {

using namespace data_tests;

TEST(Repair, CutsATornAppendKeepingACopyAndRemovesLeftovers) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  const std::string leftover = temp_of(k_list_concept, ended_pid(), 3);
  run.write(leftover, "partial");
  const std::string clean_file = run.read("\\data\\SH\\DAYSTAT\\000001.DAT");

  const CliRun dry = run_in(run, {"repair", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
  EXPECT_TRUE(contains(dry.out,
                       "data\\SH\\DAYSTAT\\600001.DAT: 48 bytes, the last 14 bytes a record cut short: "
                       "would cut it to 34 bytes; the 14 bytes cut off are kept in 600001.DAT.bak\n"))
      << dry.out;
  EXPECT_TRUE(contains(dry.out, ".str." + std::to_string(ended_pid()) +
                                    "-3.tmp: 7 bytes left by an interrupted update: would remove it\n"))
      << dry.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), k_torn);
  EXPECT_FALSE(run.exists("\\data\\SH\\DAYSTAT\\600001.DAT.bak"));
  EXPECT_TRUE(run.exists(leftover));

  const CliRun r = run_in(run, {"repair"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out,
                       "600001.DAT: 48 bytes, the last 14 bytes a record cut short: cut to 34 bytes; "
                       "the 14 bytes cut off are kept in 600001.DAT.bak\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "2 repaired\n")) << r.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), dat({k_today}));
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT.bak"), k_torn.substr(34));
  EXPECT_FALSE(run.exists(leftover));
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\000001.DAT"), clean_file);

  // Mended: check finds nothing in the data, and notes the copy.
  const CliRun after = run_in(run, {"check", "--data"});
  EXPECT_TRUE(contains(after.out, "(1 copy kept by " + std::string(program_name()) +
                                      " repair, such as data\\SH\\DAYSTAT\\600001.DAT.bak"))
      << after.out;
  EXPECT_TRUE(contains(after.out, "result: 1 problem\n  - host check fails")) << after.out;
  EXPECT_TRUE(contains(run_in(run, {"repair"}).out, "nothing to repair\n"));
}

// Another program (one that takes no lock) appends to the torn file while repair keeps its
// cut bytes: the write of the copy (the only write at offset 0 of a repair) appends the rest
// of the cut record to the file first.
std::string g_growing_file;  // its system path; empty once it has grown
Status grow_while_copied(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  if (!g_growing_file.empty() && offset == 0) {
    std::ofstream(std::filesystem::path(g_growing_file), std::ios::binary | std::ios::app)
        << record(k_today + 1).substr(14);
    g_growing_file.clear();
  }
  return disk_write_at(f, offset, data, n);
}

// A torn file that grows while it is copied is left as it has become, whole records the
// other program wrote included, and without a copy: repair says so and exits 1.
TEST(Repair, LeavesATornFileThatGrowsWhileItIsCopied) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  g_growing_file = run.join("\\data\\SH\\DAYSTAT\\600001.DAT");
  set_disk_hooks({grow_while_copied, nullptr});
  const CliRun r = run_in(run, {"repair"});
  set_disk_hooks({});
  EXPECT_TRUE(g_growing_file.empty());  // it did grow
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.out,
                       "data\\SH\\DAYSTAT\\600001.DAT: 48 bytes, the last 14 bytes a record cut short: not "
                       "repaired: it changed while it was read\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "0 repaired, 1 failed\n")) << r.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), dat({k_today}) + record(k_today + 1));
  EXPECT_FALSE(run.exists("\\data\\SH\\DAYSTAT\\600001.DAT.bak"));
}

// A torn file whose records are no daily statistics (log lines appended to a data file, say)
// is named and left as it is: cut back, its bytes would become records of made-up days.
TEST(Repair, LeavesATornFileWhoseRecordsAreNoDailyStatistics) {
  std::string reserved = dat({k_today - 1, k_today});
  reserved[6 + 28 + 27] = '\x01';
  const struct {
    const char* name;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"log lines appended", dat({k_today}) + "2026-12-23 10:04:00.000 cycle start\r\n\r\n",
       "bytes 20 to 27 of a record are not zero"},
      {"a reserved byte set", reserved + "torn", "bytes 20 to 27 of a record are not zero"},
      {"days out of order", dat({k_today, k_today - 1}) + "torn", "the days are out of order"},
      {"a day twice", dat({k_today, k_today}) + "torn", "the days are out of order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out_clean(run);
    run.write("\\data\\SH\\DAYSTAT\\600001.DAT", c.bytes);
    const std::string said = "data\\SH\\DAYSTAT\\600001.DAT: " + group_digits(static_cast<long long>(c.bytes.size())) +
                             " bytes, the last " + std::to_string((c.bytes.size() - 6) % 28) +
                             " bytes a record cut short: not repaired: its records are no daily statistics (" +
                             c.why + "); it is left as it is\n";
    for (const char* mode : {"--dry-run", "--wait"}) {
      std::vector<std::string> args = {"repair", mode};
      if (std::string(mode) == "--wait") args.push_back("0");
      const CliRun r = run_in(run, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(contains(r.out, said)) << r.out;
      EXPECT_TRUE(contains(r.out, "nothing to repair; ")) << r.out;
      EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), c.bytes);
      EXPECT_FALSE(run.exists("\\data\\SH\\DAYSTAT\\600001.DAT.bak"));
    }
    const CliRun check = run_in(run, {"check", "--data"});
    EXPECT_TRUE(contains(check.out, std::string("its records are no daily statistics (") + c.why +
                                        "): repair leaves it"))
        << check.out;
    EXPECT_FALSE(contains(check.out, "repair --run-dir DIR cuts the torn appends off")) << check.out;
  }
}

// A repair needs no more room than it frees: on a disk with room for a few bytes only, a
// torn file of any size is cut back, the bytes cut off kept.
int g_room = 0;  // bytes the disk still takes
Status little_room(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  if (n > g_room) return status_of(StatusCode::no_space, 28);
  g_room -= static_cast<int>(n);
  return disk_write_at(f, offset, data, n);
}

TEST(Repair, NeedsNoMoreRoomThanItFrees) {
  TempDir run;
  lay_out_clean(run);
  std::vector<unsigned> days;
  for (unsigned d = 0; d < 2000; ++d) days.push_back(k_today - 2000 + d);
  const std::string whole = dat(days);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", whole + "cut short");
  g_room = 64;
  set_disk_hooks({little_room, nullptr});
  const CliRun r = run_in(run, {"repair"});
  set_disk_hooks({});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "cut to 56,006 bytes; the 9 bytes cut off are kept in 600001.DAT.bak\n")) << r.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), whole);
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT.bak"), "cut short");
}

// A daily statistics file that is a link to a file elsewhere is never cut, nor is anything
// made beside what it points to (under Wine, which reports no such link, the opening finds it).
TEST(Repair, CutsNoTornFileThroughALink) {
  TempDir run, outside;
  lay_out_clean(run);
  outside.write("\\600001.DAT", k_torn);
  ASSERT_TRUE(make_symlink(outside.join("\\600001.DAT"), run.join("\\data\\SH\\DAYSTAT\\600001.DAT")));
  const CliRun r = run_in(run, {"repair"});
  EXPECT_EQ(outside.read("\\600001.DAT"), k_torn);
  EXPECT_FALSE(outside.exists("\\600001.DAT.bak"));
  EXPECT_FALSE(run.exists("\\data\\SH\\DAYSTAT\\600001.DAT.bak"));
  EXPECT_FALSE(contains(r.out, "cut to")) << r.out;
}

TEST(Repair, TouchesNoFileItCannotClassifyAsTorn) {
  const struct {
    const char* name;
    const char* relative;
    std::string bytes;
  } cases[] = {
      {"header and part of a record", "\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today}).substr(0, 20)},
      {"too short for a header", "\\data\\SH\\DAYSTAT\\600001.DAT", "\xAA\x01"},
      {"torn, but no magic", "\\data\\SH\\DAYSTAT\\600001.DAT", "\x01\x02\x03\x04" + k_torn.substr(4)},
      {"torn, under a name the store never writes", "\\data\\SH\\DAYSTAT\\6000 1.DAT", k_torn},
      {"same day twice", "\\data\\SZ\\DAYSTAT\\000002.DAT", dat({k_today, k_today})},
      {"mixed widths", k_list_rating, block_entry("SH600000", "a") + block_entry("SZ0001", "b")},
      {"not the pattern of a leftover", "\\userdata\\SelfData\\notes.str.1-2.tmp", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out_clean(run);
    run.write(c.relative, c.bytes);
    const CliRun r = run_in(run, {"repair"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "nothing to repair")) << r.out;
    EXPECT_EQ(run.read(c.relative), c.bytes);
    EXPECT_FALSE(run.exists(std::string(c.relative) + ".bak"));
  }
}

TEST(Repair, KeepsAnEarlierCopyAndLeavesTheFileAsItIs) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT.bak", "an earlier copy");
  const CliRun r = run_in(run, {"repair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out, "not repaired: the copy 600001.DAT.bak could not be made (it is already there"))
      << r.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), k_torn);
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT.bak"), "an earlier copy");
}

TEST(Repair, WaitsForTheStoresLockAndGivesUpAtItsBound) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  RunLock store;  // as the store holds it while it writes a list
  ASSERT_TRUE(store.acquire(run.path(), 0).ok());
  const CliRun r = run_in(run, {"repair", "--wait", "0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "repair: the lock zuraded.lock could not be had: ")) << r.err;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), k_torn);
  store.release();
  EXPECT_EQ(run_in(run, {"repair", "--wait", "0"}).status, 0);
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), dat({k_today}));
}

#ifndef __SANITIZE_ADDRESS__
// A torn file far larger than the memory the command may take (natively a 64 MiB address
// space; the 32-bit Win32 build has 2 GiB for everything): scanned through a window all the
// same, and left by repair without a copy of it. (Not under ASan, whose shadow memory needs
// the address space.)
TEST(Repair, LargeSparseTornFileIsScannedInBoundedMemoryAndLeftWithoutACopy) {
#ifdef _WIN32
  const std::uint64_t records = 38000000;  // about 1 GB
#else
  const std::uint64_t records = 4000000;  // about 112 MB
#endif
  TempDir run;
  lay_out_clean(run);
  const std::string big = "\\data\\SH\\DAYSTAT\\600001.DAT";
  run.write(big, std::string("\xAA\x01\x89\xFF\x00\x00", 6));
  const std::uint64_t whole = 6 + 28 * records;
  std::filesystem::resize_file(std::filesystem::path(run.join(big)), whole + 14);  // sparse
  const auto run_bounded = [&](std::vector<std::string> command) {
    command.insert(command.begin() + 1, {"--run-dir", run.path()});
#ifdef _WIN32
    return run_cli(command);
#else
    std::vector<std::string> args = {"-c", "ulimit -v 65536 && exec \"$0\" \"$@\"", ZR_CLI_BINARY};
    args.insert(args.end(), command.begin(), command.end());
    return run_process("/bin/sh", args);
#endif
  };
  const std::string size = group_digits(static_cast<long long>(whole + 14)) + " bytes";

  const CliRun check = run_bounded({"check", "--data"});
  EXPECT_EQ(check.err.find("bad_alloc"), std::string::npos) << check.err;
  EXPECT_TRUE(contains(squeeze_spaces(check.out), "data\\SH\\DAYSTAT\\600001.DAT " + size + ": " +
                                                      std::to_string(records) +
                                                      " whole records, then 14 bytes"))
      << check.out;
  // Every record is day 0 here.
  EXPECT_TRUE(contains(squeeze_spaces(check.out), "600001.DAT 1970-01-01 (day 0) in more than one record"))
      << check.out;

  // A sparse file's records are all of day 0: no daily statistics, which repair never cuts,
  // and it writes no copy of a gigabyte either.
  EXPECT_TRUE(contains(check.out, "its records are no daily statistics (the days are out of order): repair "
                                  "leaves it"))
      << check.out;
  for (const char* mode : {"--dry-run", "--wait"}) {
    std::vector<std::string> command = {"repair", mode};
    if (std::string(mode) == "--wait") command.push_back("0");
    const CliRun r = run_bounded(command);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "600001.DAT: " + size +
                                    ", the last 14 bytes a record cut short: not repaired: its records are no "
                                    "daily statistics (the days are out of order); it is left as it is\n"))
        << r.out;
    // The hint names the user's own folder, quoted as it is typed.
    EXPECT_TRUE(contains(r.out, "nothing to repair; 2 other problems left as they are (" +
                                    std::string(program_name()) + " check --data " +
                                    run_dir_argument(printable_path(run.path())) + " shows them)"))
        << r.out;
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(run.join(big))), whole + 14);
    EXPECT_FALSE(run.exists(big + ".bak"));
  }
}
#endif

}  // namespace
