// `zuraded check --data` and `zuraded repair` on small run directories: a clean one, and one
// fault at a time (a torn append, a day held twice, a name the store never writes, a block
// list of mixed widths, a leftover of an interrupted update).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/disk.hpp"
#include "base/numbers.hpp"
#include "base/run_lock.hpp"
#include "base/status.hpp"
#include "cli/cli_run.hpp"
#include "cli/escaping.hpp"
#include "formats/blocklist_entry.hpp"
#include "support/block_entry.hpp"
#include "support/links.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace {

const char* const k_folders[] = {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT", "\\data\\B$\\DAYSTAT",
                                 "\\userdata\\SelfData"};
constexpr unsigned k_today = 15709;  // 2013-01-04

// A record of the given day: the day number, 18 bytes of values, 8 zero bytes.
std::string record(unsigned day, char fill = '\x01') {
  std::string r(20, fill);
  r[0] = static_cast<char>(day & 0xFF);
  r[1] = static_cast<char>(day >> 8);
  return r + std::string(8, '\0');
}

// A daily statistics file: the magic, the last day, a record per day.
std::string dat(const std::vector<unsigned>& days) {
  std::string b = "\xAA\x01\x89\xFF";
  b += static_cast<char>(days.back() & 0xFF);
  b += static_cast<char>(days.back() >> 8);
  for (const unsigned d : days) b += record(d);
  return b;
}

// A block list entry: the code, 4 zero bytes, the name padded to 244 bytes.
// Everything in order: each market's files hold today, the five block lists of 256-byte
// entries.
void lay_out_clean(const TempDir& run) {
  for (const char* folder : k_folders) run.make_dirs(folder);
  run.write("\\data\\SH\\DAYSTAT\\000001.DAT", dat({k_today - 1, k_today}));
  run.write("\\data\\SH\\DAYSTAT\\600000.DAT", dat({k_today}));
  run.write("\\data\\SZ\\DAYSTAT\\399001.DAT", dat({k_today - 2, k_today - 1, k_today}));
  run.write("\\data\\B$\\DAYSTAT\\880301.DAT", dat({k_today}));
  run.write("\\data\\B$\\DAYSTAT\\B$1234.DAT", dat({k_today}));  // block code 1234
  const std::string list = block_entry("SH600000", "\xd2\xf8\xd0\xd0") + block_entry("SZ000001", "\xd2\xf8\xd0\xd0");
  for (const char* name : {k_list_industry, k_list_concept, k_list_region, k_list_rating, k_list_theme}) {
    run.write(name, list);
  }
}

CliRun run_in(const TempDir& run, const std::vector<std::string>& command) {
  std::vector<std::string> args = command;
  args.insert(args.begin() + 1, {"--run-dir", run.path()});
  return run_cli(args);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The name of a temporary of a block list's replacement (list: its path relative to the run
// directory) by a process.
std::string temp_of(const char* list, unsigned long process, int counter) {
  return std::string(list) + "." + std::to_string(process) + "-" + std::to_string(counter) + ".tmp";
}

// A process that has ended, one for the whole test program.
unsigned long ended_pid() {
  static const unsigned long pid = ended_process_id();
  return pid;
}

// The torn file of the cases below: one whole record, then 14 bytes of the next.
const std::string k_torn = dat({k_today}) + record(k_today + 1).substr(0, 14);

TEST(CheckData, CleanFoldersCountEveryFileWithTheNewestDay) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SZ\\DAYSTAT\\000002.DAT", dat({k_today - 1}));  // a day behind
  const CliRun r = run_in(run, {"check", "--data"});
  const std::string out = squeeze_spaces(r.out);
  EXPECT_TRUE(contains(out,
                       "data files with 2013-01-04\n"
                       " data\\SH\\DAYSTAT 2 2\n"
                       " data\\SZ\\DAYSTAT 2 1\n"
                       " data\\B$\\DAYSTAT 2 2\n"
                       " (2013-01-04, day 15709, is the newest day of any record)\n"))
      << r.out;
  EXPECT_TRUE(contains(out, "userdata\\SelfData\\\xE8\xA1\x8C\xE4\xB8\x9A.str 2 entries of 256 bytes\n"))
      << r.out;  // 行业.str
  // The host check fails (no browser module here); the data adds no problem.
  EXPECT_TRUE(contains(r.out, "result: 1 problem\n  - host check fails")) << r.out;
  EXPECT_FALSE(contains(r.out, std::string(program_name()) + " repair")) << r.out;
}

TEST(CheckData, EachFaultIsListedUnderItsKindAndCountsAsAProblem) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> fault;
    const char* heading;
    std::string line;  // the fault's line, spaces squeezed
  } cases[] = {
      {"torn append", [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn); },
       "daily statistics files the store leaves alone: 1",
       "data\\SH\\DAYSTAT\\600001.DAT 48 bytes: 1 whole record, then 14 bytes of a record cut short"},
      {"header alone",
       [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", dat({1}).substr(0, 6)); },
       "daily statistics files the store leaves alone: 1",
       "data\\SZ\\DAYSTAT\\000002.DAT 6 bytes: a header and no record"},
      {"too short", [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", "\xAA\x01\x89"); },
       "daily statistics files the store leaves alone: 1",
       "data\\SZ\\DAYSTAT\\000002.DAT 3 bytes: less than a header and one record"},
      {"wrong magic",
       [](const TempDir& r) {
         r.write("\\data\\B$\\DAYSTAT\\880302.DAT",
                 std::string("\x00\x01\x89\xFF", 4) + dat({k_today}).substr(4));
       },
       "daily statistics files without the magic bytes: 1",
       "data\\B$\\DAYSTAT\\880302.DAT the magic bytes are 00 01 89 FF, not AA 01 89 FF"},
      {"only the last magic byte wrong",
       [](const TempDir& r) {
         r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", "\xAA\x01\x89\xFE" + dat({k_today}).substr(4));
       },
       "daily statistics files without the magic bytes: 1",
       "data\\SZ\\DAYSTAT\\000002.DAT the magic bytes are AA 01 89 FE, not AA 01 89 FF"},
      {"same day twice",
       [](const TempDir& r) {
         r.write("\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today - 1, k_today, k_today}));
       },
       "daily statistics files holding the same day twice: 1",
       "data\\SH\\DAYSTAT\\600001.DAT 2013-01-04 (day 15709) in more than one record"},
      {"same day twice, out of order",
       [](const TempDir& r) {
         r.write("\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today, k_today - 1, k_today}));
       },
       "daily statistics files holding the same day twice: 1",
       "data\\SH\\DAYSTAT\\600001.DAT 2013-01-04 (day 15709) in more than one record"},
      {"name with a space",
       [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\60 001.DAT", dat({k_today})); },
       "names in the DAYSTAT folders that are not safe codes: 1",
       "data\\SH\\DAYSTAT\\60 001.DAT not a name the store writes"},
      {"name with C1 controls",  // U+0080 and U+009F, in UTF-8 on the disk
       [](const TempDir& r) {
         const std::string name =
             "6\xC2\x80"
             "0\xC2\x9F"
             "1.DAT";
         std::ofstream(std::filesystem::path(r.join("\\data\\SH\\DAYSTAT")) /
                           std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()),
                       std::ios::binary)
             << dat({k_today});
       },
       "names in the DAYSTAT folders that are not safe codes: 1",
       "data\\SH\\DAYSTAT\\6\\xC2\\x800\\xC2\\x9F1.DAT not a name the store writes"},
      {"seven-byte code",
       [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\0000021.DAT", dat({k_today})); },
       "names in the DAYSTAT folders that are not safe codes: 1",
       "data\\SZ\\DAYSTAT\\0000021.DAT not a name"},
      {"another market's short code",
       [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\B$1234.DAT", dat({k_today})); },
       "names in the DAYSTAT folders that are not safe codes: 1", "data\\SH\\DAYSTAT\\B$1234.DAT not a name"},
      {"mixed widths",
       [](const TempDir& r) { r.write(k_list_region, block_entry("SH600000", "a") + block_entry("SZ0001", "b")); },
       "block lists whose entries are not all one width: 1",
       "userdata\\SelfData\\\xE5\x9C\xB0\xE5\x9F\x9F.str 510 bytes: no single code length divides them"},
      {"leftover of an update",
       [](const TempDir& r) { r.write(temp_of(k_list_theme, ended_pid(), 0), std::string(300, 'x')); },
       "leftovers of an interrupted block list update: 1",
       "userdata\\SelfData\\\xE4\xB8\xBB\xE9\xA2\x98.str." + std::to_string(ended_pid()) +
           "-0.tmp 300 bytes left by an update"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out_clean(run);
    c.fault(run);
    const CliRun r = run_in(run, {"check", "--data"});
    EXPECT_EQ(r.status, 1);
    const std::string out = squeeze_spaces(r.out);
    EXPECT_TRUE(contains(out, std::string(c.heading) + "\n " + c.line)) << r.out;
    EXPECT_TRUE(contains(r.out, "result: 2 problems\n  - host check fails")) << r.out;
    EXPECT_TRUE(contains(r.out, "  - " + std::string(c.heading) + "\n")) << r.out;
  }
}

TEST(CheckData, ShowsTheFirstTwentyOfAKindThenACount) {
  TempDir run;
  lay_out_clean(run);
  for (int i = 0; i < 23; ++i)
    run.write("\\data\\SZ\\DAYSTAT\\3000" + std::to_string(10 + i) + ".DAT", k_torn);
  const CliRun r = run_in(run, {"check", "--data"});
  EXPECT_EQ(r.status, 1);
  const std::size_t heading = r.out.find("daily statistics files the store leaves alone: 23\n");
  ASSERT_NE(heading, std::string::npos) << r.out;
  const std::size_t more = r.out.find("  ... and 3 more\n", heading);
  ASSERT_NE(more, std::string::npos) << r.out;
  const std::string listed = r.out.substr(heading, more - heading);
  std::size_t lines = 0;
  for (std::size_t at = listed.find("\n  data\\"); at != std::string::npos;
       at = listed.find("\n  data\\", at + 1))
    ++lines;
  EXPECT_EQ(lines, 20u) << listed;
  // The user's own folder, quoted as it is typed.
  EXPECT_TRUE(contains(r.out, std::string(program_name()) + " repair " +
                                  run_dir_argument(printable_path(run.path())) +
                                  " cuts the torn appends off"))
      << r.out;
}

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

// A pipe or a link in the lock file's place: check and repair say what stands there (not
// "unexpected error"), and nothing is repaired or made where a link points.
TEST(CheckData, PipeOrLinkInTheLockFilesPlaceIsNamed) {
  TempDir outside;
  outside.write("\\elsewhere.lock", "");
  const struct {
    const char* name;
    std::function<bool(const TempDir&)> plant;
    const char* why;
  } cases[] = {
      {"a pipe", [](const TempDir& r) { return make_fifo(r.join(k_run_lock_file)); },
       "zuraded.lock is not a plain file: a pipe or a device stands where the file belongs"},
      {"a link",
       [&](const TempDir& r) {
         return make_symlink(outside.join("\\elsewhere.lock"), r.join(k_run_lock_file));
       },
       "zuraded.lock is a symbolic link, which is never followed ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out_clean(run);
    run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
    ASSERT_TRUE(c.plant(run));
    const CliRun r = run_in(run, {"check"});
    const CliRun repaired = run_in(run, {"repair"});
    remove_fifo(run.join(k_run_lock_file));  // a folder holding a pipe is not removed whole under Wine
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, std::string("zuraded.lock\n  cannot be had: ") + c.why)) << r.out;
    EXPECT_EQ(repaired.status, 1);
    EXPECT_TRUE(contains(repaired.err, std::string("the lock zuraded.lock could not be had: ") + c.why))
        << repaired.err;
    EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), k_torn);
  }
}

// check says why the writers' lock cannot be had, and counts it as a problem: without it
// nothing is stored. A lock held by a writer at work is only noted.
TEST(CheckData, LockThatCannotBeHadIsAProblemWithItsReason) {
  TempDir run;
  lay_out_clean(run);
  run.make_dirs(k_run_lock_file);
  const CliRun r = run_in(run, {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.out,
                       "zuraded.lock\n  cannot be had: zuraded.lock is a folder, where the file of that name "
                       "belongs ("))
      << r.out;
  EXPECT_TRUE(contains(r.out, "  - the writers' lock zuraded.lock cannot be had: zuraded.lock is a folder"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "all is well")) << r.out;

  TempDir held;
  lay_out_clean(held);
  RunLock store;
  ASSERT_TRUE(store.acquire(held.path(), 0).ok());
  const CliRun h = run_in(held, {"check"});
  EXPECT_TRUE(contains(
      h.out, platform_text("zuraded.lock\n  held now: the plug-in or zuraded feed is storing a list\n")))
      << h.out;
  EXPECT_FALSE(contains(h.out, "the writers' lock")) << h.out;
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
