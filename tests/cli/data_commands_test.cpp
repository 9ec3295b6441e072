// `zuraded check --data` and `zuraded repair` on small run directories: a clean one, and one
// fault at a time (a torn append, a day held twice, a name the store never writes, a block
// list of mixed widths, a leftover of an interrupted update).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/run_lock.hpp"
#include "cli/cli_run.hpp"
#include "formats/blocklist_entry.hpp"
#include "support/temp_dir.hpp"

namespace {

const char* const k_folders[] = {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT", "\\data\\B$\\DAYSTAT",
                                 "\\userdata\\SelfData"};
constexpr unsigned k_today = 15709;  // 2013-01-04

// A record of the given day: the day number, then 26 bytes of values.
std::string record(unsigned day, char fill = '\x01') {
  std::string r(28, fill);
  r[0] = static_cast<char>(day & 0xFF);
  r[1] = static_cast<char>(day >> 8);
  return r;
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
std::string entry(const std::string& code, const std::string& name) {
  return code + std::string(4, '\0') + name + std::string(244 - name.size(), '\0');
}

// Everything in order: each market's files hold today, the five block lists of 256-byte
// entries.
void lay_out_clean(const TempDir& run) {
  for (const char* folder : k_folders) run.make_dirs(folder);
  run.write("\\data\\SH\\DAYSTAT\\000001.DAT", dat({k_today - 1, k_today}));
  run.write("\\data\\SH\\DAYSTAT\\600000.DAT", dat({k_today}));
  run.write("\\data\\SZ\\DAYSTAT\\399001.DAT", dat({k_today - 2, k_today - 1, k_today}));
  run.write("\\data\\B$\\DAYSTAT\\880301.DAT", dat({k_today}));
  run.write("\\data\\B$\\DAYSTAT\\B$1234.DAT", dat({k_today}));  // block code 1234
  const std::string list = entry("SH600000", "\xd2\xf8\xd0\xd0") + entry("SZ000001", "\xd2\xf8\xd0\xd0");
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
    const char* line;  // the fault's line, spaces squeezed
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
       [](const TempDir& r) { r.write(k_list_region, entry("SH600000", "a") + entry("SZ0001", "b")); },
       "block lists whose entries are not all one width: 1",
       "userdata\\SelfData\\\xE5\x9C\xB0\xE5\x9F\x9F.str 510 bytes: no single code length divides them"},
      {"leftover of an update",
       [](const TempDir& r) { r.write(std::string(k_list_theme) + ".4242-0.tmp", std::string(300, 'x')); },
       "leftovers of an interrupted block list update: 1",
       "userdata\\SelfData\\\xE4\xB8\xBB\xE9\xA2\x98.str.4242-0.tmp 300 bytes left by an update"},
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
  EXPECT_TRUE(contains(r.out, std::string(program_name()) + " repair --run-dir DIR cuts the torn appends off"))
      << r.out;
}

TEST(Repair, CutsATornAppendKeepingACopyAndRemovesLeftovers) {
  TempDir run;
  lay_out_clean(run);
  run.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn);
  const std::string leftover = std::string(k_list_concept) + ".77-3.tmp";
  run.write(leftover, "partial");
  const std::string clean_file = run.read("\\data\\SH\\DAYSTAT\\000001.DAT");

  const CliRun dry = run_in(run, {"repair", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
  EXPECT_TRUE(contains(dry.out,
                       "data\\SH\\DAYSTAT\\600001.DAT: 48 bytes, the last 14 bytes a record cut short: "
                       "would cut it to 34 bytes, keeping the old file as 600001.DAT.bak\n"))
      << dry.out;
  EXPECT_TRUE(contains(dry.out, ".str.77-3.tmp: 7 bytes left by an interrupted update: would remove it\n"))
      << dry.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), k_torn);
  EXPECT_FALSE(run.exists("\\data\\SH\\DAYSTAT\\600001.DAT.bak"));
  EXPECT_TRUE(run.exists(leftover));

  const CliRun r = run_in(run, {"repair"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out,
                       "600001.DAT: 48 bytes, the last 14 bytes a record cut short: cut to 34 bytes; "
                       "the old file is kept as 600001.DAT.bak\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "2 repaired\n")) << r.out;
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT"), dat({k_today}));
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\600001.DAT.bak"), k_torn);
  EXPECT_FALSE(run.exists(leftover));
  EXPECT_EQ(run.read("\\data\\SH\\DAYSTAT\\000001.DAT"), clean_file);

  // Mended: check finds nothing in the data, and notes the copy.
  const CliRun after = run_in(run, {"check", "--data"});
  EXPECT_TRUE(
      contains(after.out, "(1 copy kept by " + std::string(program_name()) +
                                  " repair, such as data\\SH\\DAYSTAT\\600001.DAT.bak"))
      << after.out;
  EXPECT_TRUE(contains(after.out, "result: 1 problem\n  - host check fails")) << after.out;
  EXPECT_TRUE(contains(run_in(run, {"repair"}).out, "nothing to repair\n"));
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
      {"mixed widths", k_list_rating, entry("SH600000", "a") + entry("SZ0001", "b")},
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

}  // namespace
