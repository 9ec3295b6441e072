// The run directory's own name reaches the system as it was given: whatever bytes it holds,
// every command reads and writes inside it and nowhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "blocks/catalogue.hpp"
#include "cli/cli_run.hpp"
#include "cli/os_path.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

long long size_of(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? -1 : static_cast<long long>(n);
}

int files_below(const fs::path& dir, const std::string& extension) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().extension() == extension) ++n;
  }
  return n;
}

// On Windows the run directory reaches the system unchanged.
TEST(RunDirectoryName, EveryCommandWorksInsideTheDirectoryAsItIsNamed) {
  LoopbackServer server;
  server.set("/ygetblockallddxpm.php",
             loopback_answer(read_native_file(std::string(ZR_FEED_SAMPLES) + "/ygetblockallddxpm.php")));
  server.set("/ygetnewallddxpm.php",
             loopback_answer(read_native_file(std::string(ZR_FEED_SAMPLES) + "/ygetnewallddxpm.php")));
  for (const char* path : {k_catalogue_path, k_rating_path, k_theme_path}) {
    server.set(path, loopback_answer(read_native_file(std::string(ZR_CATALOGUE_SAMPLES) + path)));
  }
  // The names as the system spells them (bytes of a file name, not of the core's texts).
  const struct {
    const char* what;
    const char* name;
  } cases[] = {
      {"backslashes, one of them trailing", "a\\b\\"},
      {"UTF-8 Chinese", "\xe8\xa1\x8c\xe4\xb8\x9a"},
      {"Latin-1 bytes that read as GBK", "caf\xe9t\xe9"},
      {"a backslash after a GBK lead byte", "\xd0\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const fs::path dir = fs::path(root.path()) / c.name;
    for (const char* folder :
         {"data/SH/DAYSTAT", "data/SZ/DAYSTAT", "data/B$/DAYSTAT", "userdata/SelfData"}) {
      fs::create_directories(dir / folder);
    }
    {
      std::FILE* f = std::fopen((dir / "KVT_StockBrowser.dll").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    fs::resize_file(dir / "KVT_StockBrowser.dll", 10380800);  // sparse

    const CliRun check = run_cli({"check", "--run-dir", dir.string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    const CliRun feed = run_cli(
        {"feed", "--once", "--pace-ms", "0", "--run-dir", dir.string(), "--server", server.address()});
    EXPECT_EQ(feed.status, 0) << feed.out << feed.err;
    EXPECT_EQ(files_below(dir / "data", ".DAT"), 30 + 50) << feed.out;
    EXPECT_EQ(size_of(dir / "data/SH/DAYSTAT/000001.DAT"), 34);

    const CliRun blocks = run_cli({"blocks", "--run-dir", dir.string(), "--server", server.address()});
    EXPECT_EQ(blocks.status, 0) << blocks.out << blocks.err;
    EXPECT_EQ(files_below(dir / "userdata", ".str"), 5) << blocks.out;
    EXPECT_EQ(size_of(dir / "userdata/SelfData/\xe8\xa1\x8c\xe4\xb8\x9a.str"), 45 * 256);  // 行业

    // Nothing was written beside the run directory.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(root.path()))) ++entries;
    EXPECT_EQ(entries, 1);
  }
}
#endif

#ifdef _WIN32
// The forms of a folder's path that Windows takes: each becomes the plain full path the core
// builds its paths on, or is refused with its reason.
TEST(RunDirectoryForms, EachBecomesThePlainFullPathOrIsRefused) {
  const struct {
    const char* typed;
    const char* full;      // nullptr: refused
    const char* refusal;   // a part of the reason
  } cases[] = {
      {"C:\\a\\b", "C:\\a\\b", ""},
      {"C:/a/b/", "C:\\a\\b", ""},
      {"C:\\a\\.\\x\\..\\b\\", "C:\\a\\b", ""},
      {"C:\\a\\b ", "C:\\a\\b", ""},   // the system drops the spaces and dots that end the last name
      {"C:\\a\\b. .", "C:\\a\\b", ""},
      {"C:\\", "C:", ""},  // the root as the core keeps it: its paths add "\\..."
      // 俓 in GBK ends in the byte of a backslash (82 5C): a character, not a separator
      {"C:\\a\\\x82\\", "C:\\a\\\x82\\", ""},
      {"C:\\a\\\x82\\\\", "C:\\a\\\x82\\", ""},
      {"\\\\?\\C:\\a\\b", "C:\\a\\b", ""},
      {"\\\\?\\C:\\a\\b\\", "C:\\a\\b", ""},
      {"\\\\.\\C:\\a\\b", "C:\\a\\b", ""},
      {"\\\\.\\C:\\a\\x\\..\\b", "C:\\a\\b", ""},  // made full as a plain path is
      {"//./C:/a/b", "C:\\a\\b", ""},
      {"\\\\?\\UNC\\srv\\share\\a", "\\\\srv\\share\\a", ""},
      {"\\\\.\\unc\\srv\\share\\a", "\\\\srv\\share\\a", ""},
      // "\\?\\" takes every name as typed: a folder that the plain path would not reach
      {"\\\\?\\C:\\a\\b ", nullptr, "no plain path reaches"},
      {"\\\\?\\C:\\a\\b.", nullptr, "no plain path reaches"},
      {"\\\\?\\C:\\a\\..\\b", nullptr, "no plain path reaches"},
      {"\\\\?\\C:/a", nullptr, "no plain path reaches"},
      // not a folder on a drive or a share
      {"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", nullptr, "a device or a volume"},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\a", nullptr, "a device or a volume"},
      {"\\\\.\\pipe\\a", nullptr, "a device or a volume"},
      {"\\\\.\\C:", nullptr, "a device or a volume"},
      {"\\\\?\\UNC\\", nullptr, "a device or a volume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const OsFullPath full = os_full_path(c.typed);
    if (c.full != nullptr) {
      EXPECT_EQ(full.path, c.full);
      EXPECT_EQ(full.refusal, "");
    } else {
      EXPECT_EQ(full.path, "");
      EXPECT_NE(full.refusal.find(c.refusal), std::string::npos) << full.refusal;
    }
  }
}

// A backslash before the closing quote keeps the quote: the folder meant is what comes before.
TEST(RunDirectoryForms, AQuoteKeptByABackslashIsNamedWithTheFolderMeant) {
  EXPECT_EQ(os_quote_slip("C:\\a b\" --data"), std::optional<std::string>("C:\\a b"));
  EXPECT_EQ(os_quote_slip("C:\\a b\"\\"), std::optional<std::string>("C:\\a b"));
  EXPECT_EQ(os_quote_slip("C:\\a b\\"), std::nullopt);

  TempDir dir;
  const CliRun run = run_cli({"check", "--run-dir", dir.path() + "\" --data"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("holds a quotation mark"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Leave out the last backslash: \"" + dir.path() + "\""), std::string::npos) << run.err;
}

// The run directory and the longest name the commands open in it fit in MAX_PATH - 1: one
// character more is refused at once, naming its length and the bound.
TEST(RunDirectoryForms, AFolderTooLongForItsFilesIsRefused) {
  TempDir root;
  const std::string base = root.path() + "\\";
  const std::size_t longest = std::string("\\userdata\\SelfData\\xx.str.4294967295-4294967295.tmp").size();
  const std::size_t bound = 259 - longest;
  ASSERT_LT(base.size() + 2, bound);
  std::string fits = base + std::string(bound - base.size(), 'f');
  std::string over = base + std::string(bound + 1 - base.size(), 'o');
  ASSERT_TRUE(std::filesystem::create_directory(fits));
  ASSERT_TRUE(std::filesystem::create_directory(over));
  const CliRun ok = run_cli({"check", "--run-dir", fits});
  EXPECT_NE(ok.out.find("run directory  " + fits + "\n"), std::string::npos) << ok.out << ok.err;
  EXPECT_EQ(ok.err.find("too long"), std::string::npos) << ok.err;
  const CliRun refused = run_cli({"check", "--run-dir", over});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("' is too long: " + std::to_string(bound + 1) + " characters as a full path, where at most " +
                             std::to_string(bound) + " leave room"),
            std::string::npos)
      << refused.err;
}
#endif

}  // namespace
