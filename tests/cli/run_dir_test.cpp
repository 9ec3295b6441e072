// The run directory's own name reaches the system as it was given: whatever bytes it holds,
// every command reads and writes inside it and nowhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "blocks/catalogue.hpp"
#include "cli/cli_run.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

LoopbackResponse answer(const std::string& body) {
  LoopbackResponse r;
  r.body = body;
  return r;
}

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
             answer(read_native_file(std::string(ZR_FEED_SAMPLES) + "/ygetblockallddxpm.php")));
  server.set("/ygetnewallddxpm.php",
             answer(read_native_file(std::string(ZR_FEED_SAMPLES) + "/ygetnewallddxpm.php")));
  for (const char* path : {k_catalogue_path, k_rating_path, k_theme_path}) {
    server.set(path, answer(read_native_file(std::string(ZR_CATALOGUE_SAMPLES) + path)));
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

}  // namespace
