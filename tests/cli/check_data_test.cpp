// `zuraded check --data` on small run directories: a clean one, one fault at a time (a torn
// append, a day held twice, a name the store never writes, a block list of mixed widths, a
// leftover of an interrupted update), and the writers' lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/run_lock.hpp"
#include "cli/data_run.hpp"
#include "cli/escaping.hpp"
#include "support/links.hpp"

namespace {

using namespace data_tests;

// Starts from a layout without faults and makes one file older, so that the two counts of a row
// can differ: the first counts the files of a folder, the second those that reach the newest day
// found in any folder.
TEST(CheckData, CleanFoldersCountEveryFileWithTheNewestDay) {
  TempDir run;
  lay_out_clean(run);
  // This file ends at day 15708 while the newest day anywhere is 15709, so the SZ row must read "2
  // 1" where SH and B$ read "2 2".
  run.write("\\data\\SZ\\DAYSTAT\\000002.DAT", dat({k_today - 1}));  // a day behind
  const CliRun r = run_in(run, {"check", "--data"});
  // The report pads its columns with spaces; squeezing them keeps the expected rows free of column
  // widths.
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
  // The repair command is named when there are torn appends to cut off, as the test with 23 torn
  // files expects; clean folders must not bring up that advice.
  EXPECT_FALSE(contains(r.out, std::string(program_name()) + " repair")) << r.out;
}

// Each row plants one fault in a fresh clean directory and gives the heading and the line expected
// for it. The sizes follow the file layout: a header is 6 bytes, so the torn file's 48 bytes are 6
// for the header, 28 for one whole record and 14 left over.
TEST(CheckData, EachFaultIsListedUnderItsKindAndCountsAsAProblem) {
  const struct {
    const char* name;
    // Runs after the clean layout is in place, so what it writes is the only departure from a
    // clean directory.
    std::function<void(const TempDir&)> fault;
    const char* heading;
    std::string line;  // the fault's line, spaces squeezed
  } cases[] = {
      {"torn append", [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn); },
       "daily statistics files the plug-in leaves alone: 1",
       "data\\SH\\DAYSTAT\\600001.DAT 48 bytes: 1 whole record, then 14 bytes of a record cut short"},
      {"header alone",
       [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", dat({1}).substr(0, 6)); },
       "daily statistics files the plug-in leaves alone: 1",
       "data\\SZ\\DAYSTAT\\000002.DAT 6 bytes: a header and no record"},
      {"too short", [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", "\xAA\x01\x89"); },
       "daily statistics files the plug-in leaves alone: 1",
       "data\\SZ\\DAYSTAT\\000002.DAT 3 bytes: less than a header and one record"},
      {"wrong magic",
       [](const TempDir& r) {
         // The length 4 is needed because the literal begins with a zero byte: built from the
         // pointer alone, the string would be empty. The rest of the file, from its fifth byte on,
         // stays as dat made it.
         r.write("\\data\\B$\\DAYSTAT\\880302.DAT",
                 std::string("\x00\x01\x89\xFF", 4) + dat({k_today}).substr(4));
       },
       "daily statistics files without the magic bytes: 1",
       "data\\B$\\DAYSTAT\\880302.DAT the magic bytes are 00 01 89 FF, not AA 01 89 FF"},
      {"only the last magic byte wrong",
       [](const TempDir& r) {
         // The first three bytes are right, so a comparison that stopped short of the fourth would
         // let this file pass.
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
         // An older day stands between the two equal ones, so comparing each record only with its
         // neighbour would miss the repeat.
         r.write("\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today, k_today - 1, k_today}));
       },
       "daily statistics files holding the same day twice: 1",
       "data\\SH\\DAYSTAT\\600001.DAT 2013-01-04 (day 15709) in more than one record"},
      {"name with a space",
       [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\60 001.DAT", dat({k_today})); },
       "names in the DAYSTAT folders that the plug-in never writes: 1",
       "data\\SH\\DAYSTAT\\60 001.DAT not a name the plug-in writes"},
      {"name with C1 controls",  // U+0080 and U+009F, in UTF-8 on the disk
       [](const TempDir& r) {
         // The literal is split because a hex escape takes in every hex digit that follows:
         // written in one piece, \x80 and the code's next digit 0 would be read as the single
         // escape \x800.
         const std::string name =
             "6\xC2\x80"
             "0\xC2\x9F"
             "1.DAT";
         // The char8_t string makes the path take the name as UTF-8 on every system, where plain
         // char would go through the code page on Windows. The stream is a temporary, so the file
         // is closed by the end of the statement, before check reads it.
         std::ofstream(std::filesystem::path(r.join("\\data\\SH\\DAYSTAT")) /
                           std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()),
                       std::ios::binary)
             << dat({k_today});
       },
       "names in the DAYSTAT folders that the plug-in never writes: 1",
       "data\\SH\\DAYSTAT\\6\\xC2\\x800\\xC2\\x9F1.DAT not a name the plug-in writes"},
      {"seven-byte code",
       [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\0000021.DAT", dat({k_today})); },
       "names in the DAYSTAT folders that the plug-in never writes: 1",
       "data\\SZ\\DAYSTAT\\0000021.DAT not a name"},
      {"another market's short code",
       [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\B$1234.DAT", dat({k_today})); },
       "names in the DAYSTAT folders that the plug-in never writes: 1", "data\\SH\\DAYSTAT\\B$1234.DAT not a name"},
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
    // A new directory for each row keeps faults from adding up; the headings' count of 1 depends
    // on it.
    TempDir run;
    lay_out_clean(run);
    c.fault(run);
    const CliRun r = run_in(run, {"check", "--data"});
    EXPECT_EQ(r.status, 1);
    const std::string out = squeeze_spaces(r.out);
    // Heading and line are matched as one string, which proves that the file stands directly under
    // its own kind and not merely somewhere in the report.
    EXPECT_TRUE(contains(out, std::string(c.heading) + "\n " + c.line)) << r.out;
    // The failing host check is already one problem in a clean directory, so it is the step from 1
    // to 2 that shows the fault was counted.
    EXPECT_TRUE(contains(r.out, "result: 2 problems\n  - host check fails")) << r.out;
    EXPECT_TRUE(contains(r.out, "  - " + std::string(c.heading) + "\n")) << r.out;
  }
}

TEST(CheckData, ShowsTheFirstTwentyOfAKindThenACount) {
  TempDir run;
  lay_out_clean(run);
  // Gives the codes 300010 to 300032. Starting at 10 keeps each at six characters, so the names
  // themselves are no fault and the files differ only in being torn.
  for (int i = 0; i < 23; ++i)
    run.write("\\data\\SZ\\DAYSTAT\\3000" + std::to_string(10 + i) + ".DAT", k_torn);
  const CliRun r = run_in(run, {"check", "--data"});
  EXPECT_EQ(r.status, 1);
  const std::size_t heading = r.out.find("daily statistics files the plug-in leaves alone: 23\n");
  // Fatal, because the position is used below: substr throws when it starts at npos.
  ASSERT_NE(heading, std::string::npos) << r.out;
  const std::size_t more = r.out.find("  ... and 3 more\n", heading);
  ASSERT_NE(more, std::string::npos) << r.out;
  const std::string listed = r.out.substr(heading, more - heading);
  std::size_t lines = 0;
  // Each match begins with the line break before a listed file, so the heading is not counted, and
  // going on from at + 1 finds the next line.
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

// A pipe or a link in the lock file's place: check and repair say what stands there (not
// "unexpected error"), and nothing is repaired or made where a link points.
TEST(CheckData, PipeOrLinkInTheLockFilesPlaceIsNamed) {
  TempDir outside;
  // The link's target exists, so the refusal cannot come from a link that leads nowhere.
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
    // Gives repair something it would otherwise cut, so that the unchanged bytes checked at the
    // end show it stopped at the lock.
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
  // Makes a folder under the lock file's own name, so the lock cannot be opened as a file.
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
  // Taken before check runs and kept in scope past it, so that check meets a lock in use.
  ASSERT_TRUE(store.acquire(held.path(), 0).ok());
  const CliRun h = run_in(held, {"check"});
  EXPECT_TRUE(contains(
      h.out, platform_text("zuraded.lock\n  held now: the plug-in or zuraded feed is storing a list\n")))
      << h.out;
  // These words open the problem line expected above for a lock that cannot be had; their absence
  // shows that a held lock is not counted.
  EXPECT_FALSE(contains(h.out, "the writers' lock")) << h.out;
}

}  // namespace
