// `zuraded blocks` run in-process against the loopback server serving the sample catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/numbers.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "blocks/catalogue.hpp"
#include "cli/cli_run.hpp"
#include "support/block_entry.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// The sample files lie at the server's own paths under the samples folder.
std::string sample(const char* path) { return read_native_file(std::string(ZR_CATALOGUE_SAMPLES) + path); }

const char* const k_files[5] = {
    "\\userdata\\SelfData\\\xd0\xd0\xd2\xb5.str",  // 行业.str
    "\\userdata\\SelfData\\\xb8\xc5\xc4\xee.str",  // 概念.str
    "\\userdata\\SelfData\\\xb5\xd8\xd3\xf2.str",  // 地域.str
    "\\userdata\\SelfData\\\xc6\xc0\xbc\xb6.str",  // 评级.str
    "\\userdata\\SelfData\\\xd6\xf7\xcc\xe2.str",  // 主题.str
};
// The same names in UTF-8, as the console shows them.
const char* const k_shown[5] = {"\xe8\xa1\x8c\xe4\xb8\x9a.str", "\xe6\xa6\x82\xe5\xbf\xb5.str",
                                "\xe5\x9c\xb0\xe5\x9f\x9f.str", "\xe8\xaf\x84\xe7\xba\xa7.str",
                                "\xe4\xb8\xbb\xe9\xa2\x98.str"};

struct CommandRun {
  int status;
  std::string output;
};

class BlocksCommand : public ::testing::Test {
 protected:
  void SetUp() override { run_.make_dirs("\\userdata\\SelfData"); }

  CommandRun blocks(const std::string& options) {
    const CliRun r = run_cli(split_words("blocks " + options), ErrorStream::merged);
    return {r.status, r.out};
  }
  std::string run_options() { return "--run-dir " + run_.path() + " --server " + server_.address(); }
  void serve_samples() {
    for (const char* path : {k_catalogue_path, k_rating_path, k_theme_path})
      server_.set(path, loopback_answer(sample(path)));
  }

  LoopbackServer server_;
  TempDir run_;
  TempDir out_dir_;
};

TEST_F(BlocksCommand, WritesTheFiveFilesFromTheSamplesAndExitsZero) {
  serve_samples();
  const CommandRun r = blocks(run_options());
  ASSERT_EQ(r.status, 0) << r.output;

  // 45 securities in every list; first and last entries worked out from the samples by hand,
  // the names in GBK.
  const struct {
    const char* first_code;
    const char* first_name;
    const char* last_code;
    const char* last_name;
  } expected[5] = {
      // 银行 ... 电气设备
      {"SH600000", "\xd2\xf8\xd0\xd0", "SZ300750", "\xb5\xe7\xc6\xf8\xc9\xe8\xb1\xb8"},
      // 上证50,沪深300,融资融券,沪股通, ... 新能源汽车,锂电池,创业板,
      {"SH600000",
       "\xc9\xcf\xd6\xa4"
       "50,\xbb\xa6\xc9\xee"
       "300,\xc8\xda\xd7\xca\xc8\xda\xc8\xaf,\xbb\xa6\xb9\xc9\xcd\xa8,",
       "SZ300750",
       "\xd0\xc2\xc4\xdc\xd4\xb4\xc6\xfb\xb3\xb5,\xef\xae\xb5\xe7\xb3\xd8,\xb4\xb4\xd2\xb5\xb0\xe5,"},
      // 上海 ... 河南
      {"SH600000", "\xc9\xcf\xba\xa3", "SZ000895", "\xba\xd3\xc4\xcf"},
      // 增持 ... 增持
      {"SH600000", "\xd4\xf6\xb3\xd6", "SH600570", "\xd4\xf6\xb3\xd6"},
      // 金融改革 ... 金融科技
      {"SH600000", "\xbd\xf0\xc8\xda\xb8\xc4\xb8\xef", "SH600570", "\xbd\xf0\xc8\xda\xbf\xc6\xbc\xbc"},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(k_shown[i]);
    const std::string bytes = run_.read(k_files[i]);
    ASSERT_EQ(bytes.size(), 45u * 256u);
    EXPECT_EQ(bytes.substr(0, 256), block_entry(expected[i].first_code, expected[i].first_name));
    EXPECT_EQ(bytes.substr(44 * 256), block_entry(expected[i].last_code, expected[i].last_name));
    EXPECT_NE(r.output.find(std::string(k_shown[i]) + ": written, 45 entries"), std::string::npos)
        << r.output;
  }
}

// A catalogue that lacks a marker: the list whose section the marker would have ended and the
// lists after it are written empty, and only their lines say which marker is missing.
TEST_F(BlocksCommand, NamesTheMissingMarkerOnTheListsItLeftEmpty) {
  serve_samples();
  // The markers and names in GBK, and the markers as the console shows them.
  const std::string m_industry = "[\xd0\xd0\xd2\xb5]\r\n", m_concept = "[\xb8\xc5\xc4\xee]\r\n",
                    m_region = "[\xb5\xd8\xd3\xf2]\r\n",
                    m_csrc = "[\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5]\r\n";
  const std::string bank = "\xd2\xf8\xd0\xd0=SH600000\r\n", shanghai = "\xc9\xcf\xba\xa3=SH600000\r\n";
  const std::string shown_industry = "[\xe8\xa1\x8c\xe4\xb8\x9a]",
                    shown_concept = "[\xe6\xa6\x82\xe5\xbf\xb5]", shown_region = "[\xe5\x9c\xb0\xe5\x9f\x9f]",
                    shown_csrc = "[\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]";
  const struct {
    const char* what;
    std::string catalogue;
    std::string lines[5];  // each file's line after its name
  } cases[] = {
      {"[概念] missing",
       m_industry + bank + m_region + shanghai + m_csrc + "x\r\n",
       {"written, 0 entries (no " + shown_concept + " section after " + shown_industry + ")",
        "written, 0 entries (no " + shown_concept + " section after " + shown_industry + ")",
        "written, 0 entries (no " + shown_concept + " section after " + shown_industry + ")",
        "written, 45 entries", "written, 45 entries"}},
      {"[地域] missing",
       m_industry + bank + m_concept + "x=SH600000\r\n",
       {"written, 1 entry", "written, 1 entry (no " + shown_region + " section after " + shown_concept + ")",
        "written, 0 entries (no " + shown_region + " section after " + shown_concept + ")",
        "written, 45 entries", "written, 45 entries"}},
      {"[证监会行业] missing",
       m_industry + bank + m_concept + "x=SH600000\r\n" + m_region + shanghai,
       {"written, 1 entry", "written, 1 entry",
        "written, 0 entries (no " + shown_csrc + " section after " + shown_region + ")",
        "written, 45 entries", "written, 45 entries"}},
      {"every marker",
       m_industry + bank + m_concept + "x=SH600000\r\n" + m_region + shanghai + m_csrc + "x\r\n",
       {"written, 1 entry", "written, 1 entry", "written, 1 entry", "written, 45 entries",
        "written, 45 entries"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_.set(k_catalogue_path, loopback_answer(c.catalogue));
    const CommandRun r = blocks(run_options());
    EXPECT_EQ(r.status, 0) << r.output;
    for (int i = 0; i < 5; ++i) {
      EXPECT_NE(r.output.find("\nuserdata\\SelfData\\" + std::string(k_shown[i]) + ": " + c.lines[i] + "\n"),
                std::string::npos)
          << r.output;
    }
  }
}

TEST_F(BlocksCommand, CatalogueWithoutIndustriesExitsOneAndTouchesNothing) {
  server_.set(k_catalogue_path,
              loopback_answer("[\xb8\xc5\xc4\xee]\r\n\xc8\xaf\xc9\xcc=SH600030\r\n"));  // [概念] 券商
  run_.write(k_files[0], "old");
  const CommandRun r = blocks(run_options());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(run_.read(k_files[0]), "old");
  EXPECT_NE(r.output.find(std::string(k_shown[0]) + ": not written"), std::string::npos) << r.output;
}

// Why the catalogue did not come, told apart: a name that does not resolve, a refused
// connection, an error status with its page; the files stay as they were.
TEST_F(BlocksCommand, SaysWhyTheCatalogueDidNotCome) {
  std::string refused;
  {
    LoopbackServer gone;
    refused = gone.address();  // nothing listens there any more
  }
  LoopbackResponse missing = loopback_answer("no such file");
  missing.status = 404;
  server_.set(k_catalogue_path, missing);
  const struct {
    std::string server;
    std::string reason;
  } cases[] = {
      {"zuraded-test.invalid",
       "not written: the catalogue was not downloaded or is empty (the server's name "
       "does not resolve)"},
      {refused,
       "not written: the catalogue was not downloaded or is empty (connection refused or the server "
       "unreachable)"},
      {server_.address(),
       "not written: the catalogue has no [\xe8\xa1\x8c\xe4\xb8\x9a] section with text after it (HTTP 404)"},
  };
  run_.write(k_files[0], "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const CommandRun r = blocks("--run-dir " + run_.path() + " --server " + c.server);
    EXPECT_EQ(r.status, 1) << r.output;
    for (const char* shown : k_shown) {
      EXPECT_NE(r.output.find(std::string(shown) + ": " + c.reason + "\n"), std::string::npos) << r.output;
    }
  }
  EXPECT_EQ(run_.read(k_files[0]), "old");
}

// A download cut short of its Content-Length is said with how much of it came, exits 1 and
// keeps the files it would have written: every file for the catalogue, its own for a list.
TEST_F(BlocksCommand, CutDownloadIsSaidAndKeepsItsFiles) {
  for (const char* f : k_files) run_.write(f, "old");
  const struct {
    const char* cut_path;
    std::vector<int> kept;
    const char* reason;
  } cases[] = {
      {k_catalogue_path,
       {0, 1, 2, 3, 4},
       "the catalogue did not come whole (the body was cut short: received "},
      {k_rating_path, {3}, "the rating list did not come whole (the body was cut short: received "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut_path);
    serve_samples();
    LoopbackResponse cut = loopback_answer(sample(c.cut_path));
    cut.mode = LoopbackResponse::Mode::close_mid_body;
    server_.set(c.cut_path, cut);
    const std::string whole = sample(c.cut_path);
    const std::string figures = group_digits(static_cast<long long>(whole.size() / 2)) + " of " +
                                group_digits(static_cast<long long>(whole.size())) +
                                " bytes); the old file is kept\n";
    const CommandRun r = blocks(run_options());
    EXPECT_EQ(r.status, 1) << r.output;
    for (int i : c.kept) {
      EXPECT_EQ(run_.read(k_files[i]), "old");
      EXPECT_NE(r.output.find(std::string(k_shown[i]) + ": not written: " + c.reason + figures),
                std::string::npos)
          << r.output;
    }
    for (const char* f : k_files) run_.write(f, "old");
  }
}

TEST_F(BlocksCommand, TellsWhyAFileWasNotWritten) {
  serve_samples();
  server_.set(k_rating_path, loopback_answer("<list></list>"));
  TempDir bare;
  const CommandRun r = blocks("--run-dir " + bare.path() + " --server " + server_.address());
  EXPECT_EQ(r.status, 1) << r.output;  // processed, but not written
  EXPECT_NE(r.output.find("not found (system error "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("has no userdata\\SelfData folder"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("fewer than 10"), std::string::npos) << r.output;
  EXPECT_FALSE(bare.exists("\\userdata"));
}

TEST_F(BlocksCommand, FileThatCannotBeReplacedExitsOneWithTheSystemsReason) {
  serve_samples();
#ifdef _WIN32
  // Held open without delete sharing, as a reading terminal may hold it: the rename over it
  // is refused.
  run_.write(k_files[0], "old");
  const HANDLE held = CreateFileA(run_.join(k_files[0]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const char* const reason = "permission denied (system error 5)";
#else
  // A folder in the file's place: the rename over it is refused.
  run_.make_dirs(std::string(k_files[0]) + "\\inside");
  const std::string reason = "unexpected error (system error " + std::to_string(EISDIR) + ")";
#endif
  const CommandRun r = blocks(run_options());
#ifdef _WIN32
  CloseHandle(held);
  EXPECT_EQ(run_.read(k_files[0]), "old");
#endif
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(
      r.output.find(std::string(k_shown[0]) + ": not written: the file could not be replaced: " + reason),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(std::string(k_shown[1]) + ": written, 45 entries"), std::string::npos) << r.output;
}

// The lists wait for another writer of the run directory, and say so once; a lock that
// cannot be had leaves every list as it was and says why.
TEST_F(BlocksCommand, WaitsForAnotherWriterOfTheRunDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "watches the output of a running process";
#else
  serve_samples();
  for (const char* f : k_files) run_.write(f, "old");
  auto other = std::make_unique<RunLock>();
  ASSERT_TRUE(other->acquire(run_.path(), 0).ok());
  const std::string out = out_dir_.join("\\out.txt");
  const int pid = spawn_process(ZR_CLI_BINARY, split_words("blocks " + run_options()), out);
  ASSERT_NE(pid, 0);

  // The other writer lets go once the update has said that it waits.
  const std::string waiting = std::string(k_shown[0]) +
                              ": waiting for another writer of the run directory to finish (zuraded.lock is "
                              "held; at most 600 s)\n";
  for (int i = 0; i < 1000 && read_native_file(out).find(waiting) == std::string::npos; ++i) usleep(10000);
  EXPECT_EQ(run_.read(k_files[0]), "old");
  other.reset();
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  const std::string output = read_native_file(out);
  ASSERT_TRUE(WIFEXITED(raw)) << output;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << output;
  const std::size_t said = output.find(waiting);
  ASSERT_NE(said, std::string::npos) << output;
  EXPECT_EQ(output.find("waiting", said + waiting.size()), std::string::npos) << output;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(run_.read(k_files[i]).size(), 45u * 256u) << k_shown[i];
    EXPECT_NE(output.find(std::string(k_shown[i]) + ": written, 45 entries"), std::string::npos) << output;
  }
#endif
}

// A test clock that each sleep moves on at once, so that the lock's whole wait passes.
std::int32_t g_now = 0;
std::int32_t test_uptime() { return g_now; }
void test_sleep(std::int32_t ms) { g_now += ms; }

// A lock held past the wait, or one that cannot be had at all, leaves every list as it was,
// says why on each list's line, and ends with status 1.
TEST_F(BlocksCommand, LockThatCannotBeHadLeavesEveryListAndExitsOne) {
  serve_samples();
  const std::string waiting = std::string(k_shown[0]) +
                              ": waiting for another writer of the run directory to finish (zuraded.lock is "
                              "held; at most 600 s)\n";
  const struct {
    const char* what;
    bool folder_in_its_place;  // else another writer holds it all along
    std::string reason;
    bool waits;
  } cases[] = {
      {"a folder in the lock file's place", true, "zuraded.lock could not be taken: ", false},
      {"another writer keeps it", false,
       "zuraded.lock is held by another writer of the run directory (waited 600 s); the old file is kept",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : k_files) run_.write(f, "old");
    RunLock other;
    if (c.folder_in_its_place) {
      run_.make_dirs("\\zuraded.lock");
    } else {
      ASSERT_TRUE(other.acquire(run_.path(), 0).ok());
    }
    set_clock_hooks({test_uptime, test_sleep});
    const CommandRun r = blocks(run_options());
    set_clock_hooks({});
    other.release();
    if (c.folder_in_its_place) std::filesystem::remove(std::filesystem::path(run_.join("\\zuraded.lock")));

    EXPECT_EQ(r.status, 1) << r.output;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(run_.read(k_files[i]), "old") << k_shown[i];
      EXPECT_NE(r.output.find(std::string(k_shown[i]) + ": not written: " + c.reason), std::string::npos)
          << r.output;
    }
    EXPECT_NE(r.output.find("; the old file is kept"), std::string::npos) << r.output;
    // Said once, by the first list, when it waits at all.
    const std::size_t said = r.output.find("waiting");
    EXPECT_EQ(said != std::string::npos, c.waits) << r.output;
    if (c.waits) {
      EXPECT_NE(r.output.find(waiting), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("waiting", said + 1), std::string::npos) << r.output;
    }
  }
}

TEST_F(BlocksCommand, HelpDescribesTheOptions) {
  const CommandRun r = blocks("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("--run-dir DIR"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--server HOST[:PORT]"), std::string::npos) << r.output;
}

}  // namespace
