// `zuraded feed` run as a process against the loopback server serving the sample lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. It hands this process's environment on
// to the spawned command.
extern char** environ;
#endif

namespace {

constexpr char k_block_path[] = "/ygetblockallddxpm.php";
constexpr char k_stock_path[] = "/ygetnewallddxpm.php";

// ZR_FEED_SAMPLES is set by the build. The sample files bear the names of the server paths they
// are served under.
std::string sample(const char* name) { return read_native_file(std::string(ZR_FEED_SAMPLES) + "/" + name); }

LoopbackResponse answer(const std::string& body) {
  LoopbackResponse r;
  r.body = body;
  return r;
}

struct CommandRun {
  int status;
  std::string output;
};

// GoogleTest builds a new fixture for every test, so each has its own server and run directory.
// The market folders are made up front because the store does not create missing ones.
class FeedCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* market : {"SH", "SZ", "B$"})
      run_.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
  }

  CommandRun feed(const std::string& options) {
    // The error stream is merged into the output, so a test finds a message whichever stream it
    // was written to.
    const ProcessRun r = run_process(ZR_CLI_BINARY, split_words("feed " + options), ErrorStream::merged);
    return {r.status, r.out};
  }
  std::string run_options() { return "--run-dir " + run_.path() + " --server " + server_.address(); }

  int dat_files() const {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(run_.path()))) {
      // Only .DAT files count, which leaves out the settings file and the lock file.
      if (e.is_regular_file() && e.path().extension() == ".DAT") ++n;
    }
    return n;
  }

  LoopbackServer server_;
  TempDir run_;
  TempDir out_dir_;
};

TEST_F(FeedCommand, OnceStoresTheSampleListsAndExitsZero) {
  server_.set(k_block_path, answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, answer(sample("ygetnewallddxpm.php")));
  const CommandRun r = feed("--once --pace-ms 0 " + run_options());
  ASSERT_EQ(r.status, 0) << r.output;

  // 2026-12-22 is day 20809 (49 51); records worked out from the sample lists by hand.
  const std::string header = std::string("\xAA\x01\x89\xFF\x49\x51", 6);
  // Each record is 28 bytes in the store's layout, and the eight \0 at its end are part of it. In
  // the first, CC 01 is 460, which is 1000 - 540, so field 26 was 54.0. The day comes from the
  // served lists and not from the clock, or these bytes would change daily.
  const struct {
    const char* file;
    const char* record;
  } expected[] = {
      {"\\data\\SH\\DAYSTAT\\000001.DAT",
       "\x49\x51\x56\xD4\x15\xE5\xA7\xCD\xCC\x01\xDE\xFF\xF0\xFF\x06\x03\x26\x00\x1B\x00\0\0\0\0\0\0\0\0"},
      {"\\data\\SZ\\DAYSTAT\\399001.DAT",
       "\x49\x51\x15\xE2\x81\xF9\xD9\x7D\xAE\x02\x17\x00\x11\x00\x18\x03\xDF\xFF\xE6\xFF\0\0\0\0\0\0\0\0"},
      {"\\data\\B$\\DAYSTAT\\880301.DAT",
       "\x49\x51\xA2\xEB\x35\x52\x90\x03\x0D\x02\x0A\x00\xF2\xFF\x8E\x02\x1C\x00\x11\x00\0\0\0\0\0\0\0\0"},
      {"\\data\\SH\\DAYSTAT\\600000.DAT",
       "\x49\x51\x11\xFF\x67\xE0\x66\x58\xDC\x01\x36\x00\x1C\x00\x8E\x02\xFA\xFF\x0B\x00\0\0\0\0\0\0\0\0"},
      {"\\data\\SZ\\DAYSTAT\\000002.DAT",
       "\x49\x51\x75\x9A\x27\xE0\xEC\x15\x75\x02\x12\x00\xF6\xFF\xE2\x00\xFD\xFF\x16\x00\0\0\0\0\0\0\0\0"},
      {"\\data\\SZ\\DAYSTAT\\300750.DAT",
       "\x49\x51\x82\xB7\x7D\xE5\x82\x62\x54\x01\xD8\xFF\xF3\xFF\xD9\x02\x10\x00\xFF\xFF\0\0\0\0\0\0\0\0"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.file);
    // The length must be given, since the records contain zero bytes at which a plain C string
    // would end.
    EXPECT_EQ(run_.read(e.file), header + std::string(e.record, 28));
  }
  // The two lists do not share a file: 000001 from the block list goes to SH, the same code from
  // the stock list would go to SZ. So 80 entries make 80 files.
  EXPECT_EQ(dat_files(), 30 + 50);
  EXPECT_NE(r.output.find("2026-12-22 15:00:03"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("30 entries, 30 written"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("50 entries, 50 written"), std::string::npos) << r.output;
}

TEST_F(FeedCommand, OnceExitsOneWithoutAUsableUpdateTime) {
  // An empty answer, and a list that has a code but no update time. Without that time there is no
  // day to store under, so the command exits with 1 and writes nothing.
  for (const char* body : {"", "{\"data\":[[\"000001\"]]}"}) {
    SCOPED_TRACE(body);
    server_.set(k_block_path, answer(body));
    const CommandRun r = feed("--once --pace-ms 0 " + run_options());
    EXPECT_EQ(r.status, 1) << r.output;
  }
  EXPECT_EQ(dat_files(), 0);
}

TEST_F(FeedCommand, ReadsTheServerAndPauseFromTheSettingsFile) {
  server_.set(k_block_path, answer(sample("ygetblockallddxpm.php")));
  // This answer holds no entries, so only the 30 blocks are stored, and the command still exits
  // with 0.
  server_.set(k_stock_path, answer("no stock list"));
  run_.write("\\zuraded.ini",
             "[servers]\r\nfeed_server_address=" + server_.address() + "\r\n[feed]\r\nentry_pause_ms=0\r\n");
  // Neither --server nor --pace-ms is given. The 30 files can only come from the loopback server
  // if its address was read from zuraded.ini in the run directory.
  const CommandRun r = feed("--once --run-dir " + run_.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(dat_files(), 30);
  EXPECT_NE(r.output.find("zuraded.ini"), std::string::npos) << r.output;
}

TEST_F(FeedCommand, CtrlCEndsAfterTheEntryBeingWrittenWithStatus130) {
#ifdef _WIN32
  GTEST_SKIP() << "sends SIGINT";
#else
  server_.set(k_block_path, answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, answer(sample("ygetnewallddxpm.php")));
  const std::string cli = ZR_CLI_BINARY;
  const std::string server = server_.address();
  const std::string out = out_dir_.join("\\out.txt");
  // There is no --once, so the command would go on by itself. The pause of 40 ms stretches 30
  // entries over about 1.2 seconds, which leaves time to interrupt it midway.
  std::vector<std::string> args = {cli,         "feed",      "--pace-ms", "40",
                                   "--run-dir", run_.path(), "--server",  server};
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which must not be changed until the spawn. The list
  // has to end with a null pointer.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // This must follow the opening of descriptor 1. The other way round, errors would go to the
  // test's own output and be missing from out.txt.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Interrupted while the block list is being stored (30 entries, 40 ms apart).
  for (int i = 0; i < 500 && dat_files() < 3; ++i) usleep(10000);
  // The wait above gives up after 500 * 10 ms, or 5 seconds. The signal is sent even then, so the
  // test ends with a failed count instead of hanging.
  kill(pid, SIGINT);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  // A process killed by SIGINT itself would not count as exited. The command has to catch the
  // signal, finish its entry and return 130, the customary 128 + 2.
  ASSERT_TRUE(WIFEXITED(raw)) << read_native_file(out);
  EXPECT_EQ(WEXITSTATUS(raw), 130) << read_native_file(out);

  const int written = dat_files();
  EXPECT_GE(written, 3);
  EXPECT_LT(written, 30);
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(run_.path()))) {
    if (e.is_regular_file()) {
      // 34 bytes are the header and one whole record, so the signal did not cut an entry short.
      EXPECT_EQ(e.file_size(), 34u) << e.path();
    }
  }
  EXPECT_EQ(server_.requests().size(), 1u);  // the stock list is not asked for
#endif
}

TEST_F(FeedCommand, HelpDescribesTheOptions) {
  const CommandRun r = feed("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--run-dir", "--server", "--once", "--pace-ms", "Ctrl-C"}) {
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
  }
}

}  // namespace
