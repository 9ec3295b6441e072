// The run directory's map: each path the product owns or touches told apart, names spelled out
// here rather than taken from the table under test.
#include "app/run_files.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using K = RunFileKind;

TEST(RunFiles, EachPathIsToldByItsKind) {
  const std::string industry = "\\userdata\\SelfData\\\xd0\xd0\xd2\xb5.str";  // 行业.str
  const std::string theme = "\\userdata\\SelfData\\\xd6\xf7\xcc\xe2.str";     // 主题.str
  const struct {
    std::string relative;
    RunFileKind kind;
    std::size_t index;
    std::string target;
  } cases[] = {
      {"\\data\\SH\\DAYSTAT", K::daystat_folder, 0, ""},
      {"\\data\\B$\\DAYSTAT", K::daystat_folder, 2, ""},
      {"\\data\\SH\\DAYSTAT\\600000.DAT", K::daystat_file, 0, ""},
      {"\\data\\SZ\\DAYSTAT\\000001.DAT", K::daystat_file, 1, ""},
      {"\\data\\SH\\DAYSTAT\\600000.DAT.bak", K::daystat_backup, 0, "\\data\\SH\\DAYSTAT\\600000.DAT"},
      {"\\data\\SH\\DAYSTAT\\60-000.DAT", K::daystat_other, 0, ""},
      {"\\data\\SH\\DAYSTAT\\60-000.DAT.bak", K::daystat_other, 0, ""},
      {"\\data\\SH\\DAYSTAT\\600000.dat", K::daystat_other, 0, ""},
      {"\\data\\SH\\DAYSTAT\\sub\\600000.DAT", K::none, 0, ""},
      {"\\userdata\\SelfData", K::block_list_folder, 0, ""},
      {industry, K::block_list_file, 0, ""},
      {theme, K::block_list_file, 4, ""},
      {industry + ".4242-7.tmp", K::block_list_temporary, 0, industry},
      {theme + ".1-0.tmp", K::block_list_temporary, 4, theme},
      {industry + ".0-7.tmp", K::none, 0, ""},
      {industry + ".4242-7.tmp.x", K::none, 0, ""},
      {"\\userdata\\SelfData\\other.str", K::none, 0, ""},
      {"\\zuraded.lock", K::run_lock, 0, ""},
      {"\\zuraded.ini", K::own_settings, 0, ""},
      {"\\\xb5\xe3\xb2\xa5\xc5\xe4\xd6\xc3.ini", K::tray_settings, 0, ""},  // 点播配置.ini
      {"\\KVT_StockBrowser.dll", K::host_module, 0, ""},
      {"\\KVTEDB.dll", K::host_sentinel, 0, ""},
      {"\\zlib.dll", K::host_sentinel, 0, ""},
      {"\\zuraded.log", K::none, 0, ""},
      {"", K::none, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const RunFile file = run_file_kind(c.relative);
    EXPECT_EQ(file.kind, c.kind);
    EXPECT_EQ(file.index, c.index);
    EXPECT_EQ(file.target, c.target);
  }
}

// Every fixed name is told as the kind the table gives it, and no name stands twice.
TEST(RunFiles, TheTableAndTheClassifierAgree) {
  std::set<std::string> seen;
  for (const RunFileName& n : k_run_file_names) {
    EXPECT_TRUE(seen.insert(n.relative).second) << n.relative;
    EXPECT_EQ(run_file_kind(n.relative).kind, n.kind) << n.relative;
  }
}

TEST(RunFiles, HostDataIsTheDataFoldersAndWhatIsInThem) {
  for (const RunFileKind k : {K::daystat_folder, K::daystat_file, K::daystat_backup, K::daystat_other,
                              K::block_list_folder, K::block_list_file, K::block_list_temporary})
    EXPECT_TRUE(run_file_is_host_data(k)) << static_cast<int>(k);
  for (const RunFileKind k : {K::none, K::run_lock, K::own_settings, K::tray_settings, K::host_module,
                              K::host_sentinel})
    EXPECT_FALSE(run_file_is_host_data(k)) << static_cast<int>(k);
}

}  // namespace
