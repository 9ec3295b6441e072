// `zuraded feed` against the loopback server serving the sample lists: in-process, and as a
// process where the process matters (Ctrl-C, the wait for another writer, runs side by side).
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/run_lock.hpp"
#include "cli/cli_run.hpp"
#include "http/exchange.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr char k_block_path[] = "/ygetblockallddxpm.php";
constexpr char k_stock_path[] = "/ygetnewallddxpm.php";

std::string sample(const char* name) { return read_native_file(std::string(ZR_FEED_SAMPLES) + "/" + name); }

#ifndef _WIN32
// Starts the tool in the background with its output and errors in the file out; 0 on failure.
pid_t spawn_cli(const std::vector<std::string>& args, const std::string& out) {
  return spawn_process(ZR_CLI_BINARY, args, out);
}
#endif

struct CommandRun {
  int status;
  std::string output;
};

class FeedCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* market : {"SH", "SZ", "B$"})
      run_.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
  }

  CommandRun feed(const std::string& options) {
    const CliRun r = run_cli(split_words("feed " + options), ErrorStream::merged);
    return {r.status, r.out};
  }
  // The tool as a process of its own, for the runs side by side.
  CommandRun feed_process(const std::string& options) {
    const CliRun r = run_cli_process(split_words("feed " + options), ErrorStream::merged);
    return {r.status, r.out};
  }
  std::string run_options() { return "--run-dir " + run_.path() + " --server " + server_.address(); }

  int dat_files() const {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(run_.path()))) {
      if (e.is_regular_file() && e.path().extension() == ".DAT") ++n;
    }
    return n;
  }

  LoopbackServer server_;
  TempDir run_;
  TempDir out_dir_;
};

TEST_F(FeedCommand, OnceStoresTheSampleListsAndExitsZero) {
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  const CommandRun r = feed("--once --pace-ms 0 " + run_options());
  ASSERT_EQ(r.status, 0) << r.output;

  // 2026-12-22 is day 20809 (49 51); records worked out from the sample lists by hand.
  const std::string header = std::string("\xAA\x01\x89\xFF\x49\x51", 6);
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
    EXPECT_EQ(run_.read(e.file), header + std::string(e.record, 28));
  }
  EXPECT_EQ(dat_files(), 30 + 50);
  EXPECT_NE(r.output.find("2026-12-22 15:00:03"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("30 entries, 30 written"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("50 entries, 50 written"), std::string::npos) << r.output;
}

TEST_F(FeedCommand, OnceExitsOneWithoutAUsableUpdateTime) {
  const struct {
    const char* body;
    const char* says;
  } cases[] = {
      {"", "block list: an empty body after "},
      {"{\"data\":[[\"000001\"]]}", "without a usable update time; nothing stored"},
      {"{\"updatetime\":\"x-y\",\"data\":[[\"000001\"]]}",
       "update time x-y is no real date and time YYYY-MM-DD hh:mm:ss; nothing stored\n"},
      {"{\"updatetime\":\"2026-13-01 15:00:03\",\"data\":[[\"000001\"]]}",
       "update time 2026-13-01 15:00:03 is no real date and time YYYY-MM-DD hh:mm:ss; nothing stored\n"},
      {"{\"updatetime\":\"2026-02-30 15:00:03\",\"data\":[[\"000001\"]]}",
       "update time 2026-02-30 15:00:03 is no real date and time YYYY-MM-DD hh:mm:ss; nothing stored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server_.set(k_block_path, loopback_answer(c.body));
    const CommandRun r = feed("--once --pace-ms 0 " + run_options());
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  EXPECT_EQ(dat_files(), 0);
}

TEST_F(FeedCommand, ReadsTheServerAndPauseFromTheSettingsFile) {
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer("no stock list"));
  run_.write("\\zuraded.ini",
             "[servers]\r\nfeed_server_address=" + server_.address() + "\r\n[feed]\r\nentry_pause_ms=0\r\n");
  const CommandRun r = feed("--once --run-dir " + run_.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(dat_files(), 30);
  EXPECT_NE(r.output.find("zuraded.ini"), std::string::npos) << r.output;
}

// The proxy, from the flag or from [feed] proxy (the flag first), receives both lists'
// requests as absolute URIs for a feed server that only it can reach, and the lists are
// stored. Without one the feed goes direct, and that name does not resolve.
TEST_F(FeedCommand, GoesThroughTheProxyOfTheFlagOrOfTheSettingsFile) {
  LoopbackServer proxy;
  const std::string origin = "http://zuraded-feed.invalid";
  for (const std::string& server : {origin, origin + ":80"}) {  // Wine's client names the port
    proxy.set(server + k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
    proxy.set(server + k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  }
  std::string closed;
  {
    LoopbackServer gone;
    closed = gone.address();
  }
  const struct {
    const char* name;
    std::string ini_proxy;  // empty: no key
    std::string flag;       // empty: no --proxy
    std::string shown;      // the proxy line of the output
    int proxy_requests;
  } cases[] = {
      {"none", "", "", "feed proxy: none, direct (built-in default)", 0},
      {"from the flag", "", proxy.address(), "feed proxy: " + proxy.address() + " (flag)", 2},
      {"from zuraded.ini", proxy.address(), "", "feed proxy: " + proxy.address() + " (zuraded.ini)", 2},
      {"the flag over zuraded.ini", closed, proxy.address(), "feed proxy: " + proxy.address() + " (flag)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    for (const char* market : {"SH", "SZ", "B$"})
      run.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
    run.write("\\zuraded.ini", "[feed]\r\nentry_pause_ms=0\r\n" +
                                   (c.ini_proxy.empty() ? "" : "proxy=" + c.ini_proxy + "\r\n"));
    proxy.clear_requests();
    const CommandRun r = feed("--once --run-dir " + run.path() + " --server zuraded-feed.invalid" +
                              (c.flag.empty() ? "" : " --proxy " + c.flag));
    EXPECT_NE(r.output.find("\n" + c.shown + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(static_cast<int>(proxy.requests().size()), c.proxy_requests);
    if (c.proxy_requests == 0) {
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find("block list: the server's name does not resolve after "), std::string::npos)
          << r.output;
    } else {
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_NE(r.output.find("30 entries, 30 written"), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("50 entries, 50 written"), std::string::npos) << r.output;
      for (const RecordedRequest& q : proxy.requests()) {
        EXPECT_EQ(q.request_line.rfind("GET " + origin, 0), 0u) << q.request_line;
      }
    }
  }
}

// A proxy that fails is told as the proxy's failure, naming it, on the console and in the log:
// never as a server that is down.
TEST_F(FeedCommand, AFailingProxyIsToldAsTheProxys) {
  std::string closed;
  {
    LoopbackServer gone;
    closed = gone.address();
  }
  LoopbackServer silent;
  LoopbackResponse nothing;
  nothing.mode = LoopbackResponse::Mode::never_answer;
  nothing.hold_ms = 3000;
  for (const char* origin : {"http://zuraded-feed.invalid", "http://zuraded-feed.invalid:80"})
    silent.set(std::string(origin) + k_block_path, nothing);
  const struct {
    const char* name;
    std::string proxy;
    std::string reason;
  } cases[] = {
      {"its name does not resolve", "zuraded-proxy.invalid:3128",
       "the name of the proxy zuraded-proxy.invalid:3128 does not resolve"},
      {"it refuses", closed, "the proxy " + closed + " refuses the connection or cannot be reached"},
      {"it does not answer", silent.address(),
       "no whole answer through the proxy " + silent.address() + " within the time-out"},
  };
  http_set_default_timeout_s(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    for (const char* market : {"SH", "SZ", "B$"})
      run.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
    run.write("\\zuraded.ini",
              "[feed]\r\nentry_pause_ms=0\r\nproxy=" + c.proxy + "\r\n[log]\r\nfile=z.log\r\n");
    const CommandRun r = feed("--once --run-dir " + run.path() + " --server zuraded-feed.invalid");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("block list: " + c.reason + " after "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("the server's name"), std::string::npos) << r.output;
    bool logged = false;
    for (const std::string& e : log_events(run.read("\\z.log"))) {
      logged = logged ||
               (e.find("download /ygetblockallddxpm.php from zuraded-feed.invalid:80: failed after ") == 0 &&
                e.find(" ms: " + c.reason) != std::string::npos);
    }
    EXPECT_TRUE(logged) << run.read("\\z.log");
  }
  http_set_default_timeout_s(0);
}

TEST_F(FeedCommand, WithTheLogOnACycleWritesItsLinesAndWithoutItNoFile) {
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  LoopbackResponse missing;
  missing.status = 404;
  missing.body = "gone";
  server_.set(k_stock_path, missing);
  const std::string settings =
      "[servers]\r\nfeed_server_address=" + server_.address() + "\r\n[feed]\r\nentry_pause_ms=0\r\n";
  run_.write("\\zuraded.ini", settings);
  EXPECT_EQ(feed("--once --run-dir " + run_.path()).status, 0);
  EXPECT_FALSE(run_.exists("\\zuraded.log"));

  run_.write("\\zuraded.ini", settings + "[log]\r\nfile=zuraded.log\r\n");
  const CommandRun r = feed("--once --run-dir " + run_.path());
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> events = log_events(run_.read("\\zuraded.log"));
  ASSERT_EQ(events.size(), 8u) << run_.read("\\zuraded.log");
  EXPECT_EQ(events[0], "cycle start");
  const std::string from = " from " + server_.address() + ": ";
  EXPECT_EQ(events[1].rfind("download /ygetblockallddxpm.php" + from + "HTTP 200, 8,316 bytes, ", 0), 0u)
      << events[1];
  // Each run starts as a process of its own would: the update time is new to it.
  EXPECT_EQ(events[2], "update time 2026-12-22 15:00:03: new");
  EXPECT_EQ(events[3], "store block list: 30 entries, 30 written, 0 skipped, 0 failed");
  EXPECT_EQ(events[4].rfind("download /ygetnewallddxpm.php" + from + "failed: HTTP 404, 4 bytes, ", 0), 0u)
      << events[4];
  EXPECT_EQ(events[5], "stock list not stored: it holds no \"nowdate\" after its first byte");
  EXPECT_EQ(events[6], "a list was not stored whole: the next cycle fetches this day again");
  EXPECT_EQ(events[7].rfind("next fetch in ", 0), 0u) << events[7];
}

// A server whose name does not resolve, one that refuses the connection and one that
// answers with an error status read differently, on the console and in the log.
TEST_F(FeedCommand, SaysWhyTheBlockListDidNotComeOnTheConsoleAndInTheLog) {
  std::string refused;
  {
    LoopbackServer gone;
    refused = gone.address();  // nothing listens there any more
  }
  LoopbackResponse missing = loopback_answer("gone");
  missing.status = 404;
  server_.set(k_block_path, missing);
  LoopbackServer cutting;
  LoopbackResponse cut = loopback_answer(std::string(1000, 'x'));
  cut.mode = LoopbackResponse::Mode::close_mid_body;
  cutting.set(k_block_path, cut);
  const struct {
    std::string server;
    std::string console;     // the block list's line, up to its time
    std::string log;         // the download's line in the log, up to its time
    std::string log_reason;  // and what follows its time
  } cases[] = {
      {"zuraded-test.invalid", "block list: the server's name does not resolve after ",
       "download /ygetblockallddxpm.php from zuraded-test.invalid:80: failed after ",
       " ms: the server's name does not resolve"},
      {refused, "block list: connection refused or the server unreachable after ",
       "download /ygetblockallddxpm.php from " + refused + ": failed after ",
       " ms: connection refused or the server unreachable"},
      {server_.address(), "block list: answered HTTP 404 in ",
       "download /ygetblockallddxpm.php from " + server_.address() + ": failed: HTTP 404, 4 bytes, ", " ms"},
      {cutting.address(), "block list: the body was cut short: received 500 of 1,000 bytes after ",
       "download /ygetblockallddxpm.php from " + cutting.address() + ": failed after ",
       " ms: the body was cut short: received 500 of 1,000 bytes (HTTP 200)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const std::string log = "zuraded-" + std::to_string(++n) + ".log";
    run_.write("\\zuraded.ini", "[feed]\r\nentry_pause_ms=0\r\n[log]\r\nfile=" + log + "\r\n");
    const CommandRun r = feed("--once --run-dir " + run_.path() + " --server " + c.server);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\n" + c.console), std::string::npos) << r.output;
    const std::vector<std::string> events = log_events(run_.read("\\" + log));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].rfind(c.log, 0), 0u) << events[1];
    EXPECT_EQ(events[1].substr(events[1].size() - c.log_reason.size()), c.log_reason) << events[1];
  }
  EXPECT_EQ(dat_files(), 0);
}

// The first list since start has no last one to be compared with.
TEST_F(FeedCommand, FirstListThatIsNotNewSaysWhyWithoutALastOne) {
  server_.set(k_block_path, loopback_answer("{\"updatetime\":\"1970-01-01 00:00:00\",\"data\":[[\"000001\"]]}"));
  run_.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  const CommandRun r = feed("--once --pace-ms 0 " + run_options());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(", update time 1970-01-01 00:00:00 is not after 1970-01-01 00:00:00, where the "
                          "update stamps begin; nothing stored\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("the last one"), std::string::npos) << r.output;
  EXPECT_EQ(dat_files(), 0);
  const std::vector<std::string> events = log_events(run_.read("\\zuraded.log"));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2], "update time 1970-01-01 00:00:00: not after 1970-01-01 00:00:00");
}

TEST_F(FeedCommand, ServerTextIsPrintedEscaped) {
  // "FZQ处理器-更新时间【" as the console shows it (UTF-8); 20 bytes in GBK.
  const std::string tip =
      "tooltip: "
      "FZQ\xe5\xa4\x84\xe7\x90\x86\xe5\x99\xa8-\xe6\x9b\xb4\xe6\x96\xb0\xe6\x97\xb6\xe9\x97\xb4\xe3\x80\x90";
  const std::string xs(22, 'x');
  const struct {
    const char* name;
    std::string update_time;  // as the server sends it (GBK)
    std::string expected;     // in the output
  } cases[] = {
      {"control bytes, a forged line and the text of an escape",
       "2026-12-22 15:00:03\r\nblock list stored: 9999 entries\x1b[2J \\x0A",
       "update time 2026-12-22 15:00:03\\x0D\\x0Ablock list stored: 9999 entries\\x1B[2J \\\\x0A is no real "
       "date and time YYYY-MM-DD hh:mm:ss; nothing stored\n"},
      // 20 + 19 + 22 bytes, then 时 across the tray's 62-byte cut: the tooltip ends before it.
      {"a character cut by the tooltip's length", "2026-12-22 15:00:03" + xs + "\xca\xb1",  // 时
       tip + "2026-12-22 15:00:03" + xs + "\n"},
      {"a byte that is no GBK", "2026-12-22 15:00:03 \xca\x01 \xca\xb1",  // 时
       "update time 2026-12-22 15:00:03 \\xCA\\x01 \xe6\x97\xb6 is no real date and time "
       "YYYY-MM-DD hh:mm:ss; nothing stored\n"},
      // GBK has no form of the C1 controls: a byte of their range is shown as the byte.
      {"bytes of the C1 range", "2026-12-22 15:00:03 \x85 \x9F x",
       "update time 2026-12-22 15:00:03 \\x85 \\x9F x is no real date and time YYYY-MM-DD hh:mm:ss; nothing "
       "stored\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set(k_block_path, loopback_answer("{\"updatetime\":\"" + c.update_time + "\"}"));
    const CommandRun r = feed("--once --pace-ms 0 " + run_options());
    EXPECT_EQ(r.status, 1) << r.output;  // none of these is a real date and time
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find_first_of("\r\x1b"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\nblock list stored: 9999"), std::string::npos) << r.output;
    // Every byte is printable UTF-8: no GBK byte reaches the terminal as it came.
    EXPECT_EQ(r.output.find("\xca"), std::string::npos) << r.output;
  }
}

// A server's update time that holds line ends and a forged "cycle start" stays inside its one
// line of the log, and check shows the cycle that really was the last.
TEST_F(FeedCommand, ServerTextMakesNoLineOfItsOwnInTheLog) {
  run_.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  server_.set(k_block_path,
              loopback_answer("{\"updatetime\":\"2026-12-22 15:00:03\r\n2026-12-22 15:00:04.000 cycle start\r\n"
                     "2026-12-22 15:00:05.000 next period 120,000 ms\x1b[2J\"}"));
  feed("--once --pace-ms 0 " + run_options());
  const std::string log = run_.read("\\zuraded.log");
  const std::vector<std::string> events = log_events(log);
  ASSERT_GE(events.size(), 4u) << log;
  EXPECT_EQ(events[0], "cycle start");
  EXPECT_EQ(
      events[2].rfind("update time 2026-12-22 15:00:03\\x0D\\x0A2026-12-22 15:00:04.000 cycle start\\x0D", 0),
      0u)
      << events[2];
  EXPECT_EQ(log.find_first_of("\x1b"), std::string::npos);
  int starts = 0;
  for (const std::string& e : events) starts += e == "cycle start" ? 1 : 0;
  EXPECT_EQ(starts, 1) << log;

  const CliRun check = run_cli({"check", "--run-dir", run_.path()});
  const std::string time = "    \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ";
  EXPECT_TRUE(std::regex_search(check.out, std::regex("; the last fetch cycle:\n" + time + "cycle start\n" +
                                                      time + "download /ygetblockallddxpm.php from ")))
      << check.out;
}

TEST_F(FeedCommand, CtrlCEndsAfterTheEntryBeingWrittenWithStatus130) {
#ifdef _WIN32
  GTEST_SKIP() << "sends SIGINT";
#else
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  const std::string out = out_dir_.join("\\out.txt");
  const pid_t pid =
      spawn_cli({"feed", "--pace-ms", "40", "--run-dir", run_.path(), "--server", server_.address()}, out);
  ASSERT_NE(pid, 0);

  // Interrupted while the block list is being stored (30 entries, 40 ms apart).
  for (int i = 0; i < 500 && dat_files() < 3; ++i) usleep(10000);
  kill(pid, SIGINT);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw)) << read_native_file(out);
  EXPECT_EQ(WEXITSTATUS(raw), 130) << read_native_file(out);

  const int written = dat_files();
  EXPECT_GE(written, 3);
  EXPECT_LT(written, 30);
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(run_.path()))) {
    if (e.is_regular_file() && e.path().extension() == ".DAT") {
      EXPECT_EQ(e.file_size(), 34u) << e.path();
    }
  }
  EXPECT_EQ(server_.requests().size(), 1u);  // the stock list is not asked for
#endif
}

TEST_F(FeedCommand, FileThatCannotBeWrittenExitsOneWithTheSystemsReason) {
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
#ifdef _WIN32
  // Held by another program that shares nothing.
  run_.write("\\data\\SH\\DAYSTAT\\000001.DAT", "");
  const HANDLE held = CreateFileA(run_.join("\\data\\SH\\DAYSTAT\\000001.DAT").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string reason = "in use by another program (system error 32)";
#else
  // A link to a file outside the run directory.
  out_dir_.write("\\outside.DAT", "outside");
  std::filesystem::create_symlink(std::filesystem::path(out_dir_.join("\\outside.DAT")),
                                  std::filesystem::path(run_.join("\\data\\SH\\DAYSTAT\\000001.DAT")));
  const std::string reason = "refused: the path is a link (system error " + std::to_string(ELOOP) + ")";
#endif
  const CommandRun r = feed("--once --pace-ms 0 " + run_options());
#ifdef _WIN32
  CloseHandle(held);
#else
  EXPECT_EQ(out_dir_.read("\\outside.DAT"), "outside");
#endif
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(
      r.output.find(
          "30 entries, 29 written, 0 skipped, 1 failed\n  not written: data\\SH\\DAYSTAT\\000001.DAT: " +
          reason + "\n"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("50 entries, 50 written"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the next cycle fetches both lists again"), std::string::npos) << r.output;
}

// A run directory where the lock cannot be made (a folder of its name): each list says so
// once, with the reason, and nothing is written.
TEST_F(FeedCommand, LockThatCannotBeMadeIsSaidOncePerList) {
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  run_.make_dirs("\\zuraded.lock");
  run_.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  const CommandRun r = feed("--once --pace-ms 0 " + run_options());
  EXPECT_EQ(r.status, 1) << r.output;
  for (const char* list : {"block list", "stock list"}) {
    const std::string line = std::string(list) + " not stored: the lock zuraded.lock could not be had: ";
    const std::size_t at = r.output.find(line);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(line, at + 1), std::string::npos) << r.output;
  }
  EXPECT_NE(r.output.find("zuraded.lock is a folder, where the file of that name belongs ("),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("; none of its 30 entries was written\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("not written:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(" more"), std::string::npos) << r.output;
  EXPECT_EQ(dat_files(), 0);
  // The log says it once per list too.
  int not_stored = 0;
  for (const std::string& e : log_events(run_.read("\\zuraded.log"))) {
    if (e.rfind("store ", 0) != 0) continue;
    ++not_stored;
    EXPECT_NE(e.find(" entries, not stored: the lock zuraded.lock could not be had ("), std::string::npos)
        << e;
  }
  EXPECT_EQ(not_stored, 2);
}

// Several runs at once on one run directory: each decides on a file only while it holds the
// run directory's lock, so every file ends up holding the day once.
TEST_F(FeedCommand, ConcurrentRunsWriteEachDayOnce) {
#ifdef _WIN32
  constexpr int k_files = 300;  // every process start and file operation costs more under Wine
#else
  constexpr int k_files = 2000;
#endif
  constexpr int k_runs = 4;
  std::string list = "{\"updatetime\":\"2026-12-22 15:00:03\",\"data\":[";
  // Each file holds the day before (20808, 48 51); the list brings 2026-12-22 (49 51).
  const std::string before = std::string("\xAA\x01\x89\xFF\x48\x51\x48\x51", 8) + std::string(26, '\0');
  for (int i = 0; i < k_files; ++i) {
    const std::string code = std::to_string(880000 + i);
    list +=
        std::string(i == 0 ? "" : ",") + "[\"" + code + "\"" + std::string(30 * 4, ',').substr(0, 30) + "]";
    run_.write("\\data\\B$\\DAYSTAT\\" + code + ".DAT", before);
  }
  list += "]}";
  server_.set(k_block_path, loopback_answer(list));
  server_.set(k_stock_path, loopback_answer("no stock list"));
  // The block list goes out to all runs at once, once each has asked for it, so that they
  // go over the files side by side.
  std::mutex mutex;
  std::condition_variable all_asked;
  int asked = 0;
  server_.on_request([&](const RecordedRequest& request) {
    if (request.request_line.find(k_block_path) == std::string::npos) return;
    std::unique_lock lock(mutex);
    ++asked;
    all_asked.notify_all();
    all_asked.wait_for(lock, std::chrono::seconds(30), [&] { return asked >= k_runs; });
  });

  std::vector<CommandRun> runs(k_runs);
  std::vector<std::thread> threads;
  for (int i = 0; i < k_runs; ++i) {
    threads.emplace_back(
        [&, i] { runs[static_cast<std::size_t>(i)] = feed_process("--once --pace-ms 0 " + run_options()); });
  }
  for (std::thread& t : threads) t.join();

  for (const CommandRun& r : runs) EXPECT_EQ(r.status, 0) << r.output;
  // The header names the new day, the old record stays, one record of the new day follows.
  int wrong = 0;
  for (int i = 0; i < k_files; ++i) {
    const std::string after = run_.read("\\data\\B$\\DAYSTAT\\" + std::to_string(880000 + i) + ".DAT");
    const bool right = after.size() == 62 &&
                       after.substr(0, 34) == "\xAA\x01\x89\xFF\x49\x51" + before.substr(6) &&
                       after.substr(34, 2) == "\x49\x51";
    if (!right) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "of " << k_files << " files";
  EXPECT_EQ(server_.requests().size(), 2u * k_runs);
}

TEST_F(FeedCommand, SaysThatItWaitsForAnotherWriter) {
#ifdef _WIN32
  GTEST_SKIP() << "watches the output of a running process";
#else
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  auto other = std::make_unique<RunLock>();
  ASSERT_TRUE(other->acquire(run_.path(), 0).ok());
  const std::string out = out_dir_.join("\\out.txt");
  const pid_t pid = spawn_cli(
      {"feed", "--once", "--pace-ms", "0", "--run-dir", run_.path(), "--server", server_.address()}, out);
  ASSERT_NE(pid, 0);

  // The other writer lets go once the run has said that it waits.
  const std::string waiting =
      "block list: waiting for another writer of the run directory to finish (zuraded.lock is held; at most "
      "600 s)\n";
  for (int i = 0; i < 1000 && read_native_file(out).find(waiting) == std::string::npos; ++i) usleep(10000);
  EXPECT_EQ(dat_files(), 0);
  other.reset();
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  const std::string output = read_native_file(out);
  ASSERT_TRUE(WIFEXITED(raw)) << output;
  EXPECT_EQ(WEXITSTATUS(raw), 0) << output;
  EXPECT_NE(output.find(waiting), std::string::npos) << output;
  EXPECT_EQ(output.find("stock list: waiting"), std::string::npos) << output;
  EXPECT_EQ(dat_files(), 30 + 50);
#endif
}

// On a terminal the store's progress is one line redrawn in place, ended before what comes
// next; in a file it is a line per tenth of the list.
TEST_F(FeedCommand, ProgressIsABarOnATerminalAndLinesInAFile) {
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    CapturedOutput output;
    output.terminal = terminal;
    EXPECT_EQ(run_command_line(split_words("feed --once --pace-ms 0 " + run_options()), output), 0)
        << output.out_bytes;
    const std::string& out = output.out_bytes;
    const std::string bar_done = "\rstoring block list [" + std::string(40, '#') + "] 30/30\n";
    if (terminal) {
      EXPECT_NE(out.find("\rstoring block list [" + std::string(4, '#') + std::string(36, '-') + "] 3/30\r"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find(bar_done + "\rstoring stock list [-"), std::string::npos) << out;
      EXPECT_NE(out.find("] 50/50\nblock list: answered in "), std::string::npos) << out;
      EXPECT_EQ(out.find("storing block list: "), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find('\r'), std::string::npos) << out;
      EXPECT_NE(out.find("\nstoring block list: 1/30\nstoring block list: 3/30\n"), std::string::npos) << out;
      EXPECT_NE(out.find("\nstoring stock list: 50/50\nblock list: answered in "), std::string::npos) << out;
    }
    run_.make_dirs("\\data\\SH\\DAYSTAT");
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(run_.path()))) {
      if (e.is_regular_file()) std::filesystem::remove(e.path());
    }
  }
}

// Whether standard output is a terminal is asked of the system once a run, not after every
// entry stored (a system call for each file written).
TEST_F(FeedCommand, TheTerminalIsAskedAfterOnce) {
  struct CountingOutput : CapturedOutput {
    mutable int asked = 0;
    bool is_terminal(ConsoleStream stream) const override {
      ++asked;
      return CapturedOutput::is_terminal(stream);
    }
  };
  server_.set(k_block_path, loopback_answer(sample("ygetblockallddxpm.php")));
  server_.set(k_stock_path, loopback_answer(sample("ygetnewallddxpm.php")));
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    CountingOutput output;
    output.terminal = terminal;
    EXPECT_EQ(run_command_line(split_words("feed --once --pace-ms 0 " + run_options()), output), 0)
        << output.out_bytes;
    EXPECT_EQ(dat_files(), 30 + 50);
    EXPECT_EQ(output.asked, 1);
  }
}

TEST_F(FeedCommand, HelpDescribesTheOptions) {
  const CommandRun r = feed("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--run-dir", "--server", "--once", "--pace-ms", "Ctrl-C"}) {
    EXPECT_NE(r.output.find(option), std::string::npos) << option;
  }
}

}  // namespace
