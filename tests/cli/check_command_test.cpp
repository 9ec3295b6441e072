// `zuraded check` on temporary run directories: the host check and the folders it needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "cli/check_run.hpp"

namespace {

TEST(CheckCommand, HostCheckVerdictAndItsReason) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
    int status;
    const char* reason;
  } cases[] = {
      {"everything in order", [](const TempDir&) {}, 0,
       "passes: no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes"},
      {"KVTEDB.dll", [](const TempDir& r) { r.write("\\KVTEDB.dll", "x"); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: KVTEDB.dll in its folder marks "
       "another version.\n  zuraded stays idle in this terminal: no tray icon, no feed\n"},
      {"KVTExcel.dll", [](const TempDir& r) { r.write("\\KVTExcel.dll", ""); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: KVTExcel.dll in its folder marks"},
      {"KVTRTD.dll", [](const TempDir& r) { r.write("\\KVTRTD.dll", "x"); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: KVTRTD.dll in its folder marks"},
      {"voruruve.dll", [](const TempDir& r) { r.write("\\voruruve.dll", "x"); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: voruruve.dll in its folder marks"},
      {"zlib.dll", [](const TempDir& r) { r.write("\\zlib.dll", "x"); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: zlib.dll in its folder marks"},
      {"zlib.dll directory", [](const TempDir& r) { r.make_dirs("\\zlib.dll"); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: a directory named zlib.dll in its "
       "folder marks another version"},
      {"first sentinel wins",
       [](const TempDir& r) {
         r.write("\\zlib.dll", "x");
         r.write("\\KVTEDB.dll", "x");
         r.write("\\KVT_StockBrowser.dll", "short");
       },
       1,
       "fails: this terminal's version is not the one zuraded is made for: KVTEDB.dll in its folder marks"},
      {"one byte short",
       [](const TempDir& r) { r.write_sparse("\\KVT_StockBrowser.dll", k_module_size - 1); }, 1,
       "fails: this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is "
       "10,380,799 bytes, where the version zuraded is made for has one of 10,380,800 bytes.\n"},
      {"one byte over", [](const TempDir& r) { r.write_sparse("\\KVT_StockBrowser.dll", k_module_size + 1); },
       1,
       "fails: this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is "
       "10,380,801 bytes, where the version zuraded is made for has one of 10,380,800 bytes.\n"},
      {"module missing", [](const TempDir& r) { std::remove(r.join("\\KVT_StockBrowser.dll").c_str()); }, 1,
       "fails: KVT_StockBrowser.dll is not in this folder, so this is not the folder of the terminal zuraded "
       "is made for.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out(run);
    c.change(run);
    const CliRun r = check(run);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find("host check\n  " + std::string(c.reason)), std::string::npos) << r.out;
    // Nothing the terminal brought with it is to be removed.
    EXPECT_EQ(r.out.find("remove"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("delete"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stops the plug-in"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find(c.status == 0 ? "result: all is well\n" : "result: 1 problem\n  - host check fails: "),
        std::string::npos)
        << r.out;
  }
}

// One of the four folders is left out, or replaced by a file, in each case. The line for it must
// say what is lost, and the problem list must name that folder alone.
TEST(CheckCommand, MissingFoldersAreNamedAndFail) {
  const struct {
    const char* name;
    const char* absent;  // the folder not made
    bool file_in_place;  // a file of that name instead
    const char* line;    // its line in the folder list
  } cases[] = {
      {"SZ missing", "\\data\\SZ\\DAYSTAT", false,
       "data\\SZ\\DAYSTAT missing: the records of this market are lost"},
      {"B$ missing", "\\data\\B$\\DAYSTAT", false,
       "data\\B$\\DAYSTAT missing: the records of this market are lost"},
      {"SelfData a file", "\\userdata\\SelfData", true,
       "userdata\\SelfData not a directory: the block list files cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
    for (const char* folder : k_folders) {
      // The std::string makes this a comparison of text; two plain char pointers would be compared
      // by address.
      if (std::string(folder) != c.absent) run.make_dirs(folder);
    }
    // With SelfData left out, nothing else in the loop makes its parent, and the file in its place
    // needs that parent to be written into.
    run.make_dirs("\\userdata");
    if (c.file_in_place) run.write(c.absent, "not a folder");
    const CliRun r = check(run);
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string name = std::string(c.absent).substr(1);
    EXPECT_EQ(line_of(r.out, name), c.line) << r.out;
    // No case leaves out the SH folder, so its line shows that one missing folder does not spoil
    // the report on the others.
    EXPECT_EQ(line_of(r.out, "data\\SH\\DAYSTAT"), "data\\SH\\DAYSTAT present") << r.out;
    // The two faults are worded differently: a file in the folder's place is "not a directory",
    // while nothing there at all is "missing".
    EXPECT_NE(r.out.find("result: 1 problem\n  - " + name +
                         (c.file_in_place ? " is not a directory\n" : " is missing\n")),
              std::string::npos)
        << r.out;
  }
}

}  // namespace
