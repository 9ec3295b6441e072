// The usual first mistakes of a user, one case each: what `zuraded check` says, and what the
// plug-in's start writes into its log (start_logged, as StartUpgrade runs it), in words that
// say what is wrong and what to do. (Under Wine: tests/integration/test_user_mistakes.py.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/activity_log.hpp"
#include "app/event_log.hpp"
#include "app/settings.hpp"
#include "cli/cli_run.hpp"
#include "http/exchange.hpp"
#include "support/log_lines.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr std::uint64_t k_module_size = 10380800;
const char k_log_on[] = "[log]\r\nfile=zuraded.log\r\n";
const std::string k_bom = "\xEF\xBB\xBF";
const std::string k_colon_utf8 =
    "127.0.0.1\xEF\xBC\x9A"
    "8080";  // 127.0.0.1：8080
const char k_not_a_terminal[] = "this folder does not look like the host terminal's folder";

void lay_out(const TempDir& run) {
  for (const char* f :
       {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT", "\\data\\B$\\DAYSTAT", "\\userdata\\SelfData"})
    run.make_dirs(f);
  run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
}

// The plug-in's log lines of a start in run.
std::vector<std::string> start_log(const TempDir& run) {
  start_logged("1.2.3+abc", run.path(), settings_load(run.path()));
  EXPECT_TRUE(event_log_flush(5000));
  event_log_open("");
  return run.exists("\\zuraded.log") ? log_events(run.read("\\zuraded.log")) : std::vector<std::string>{};
}

bool has_line_with(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(FirstMistakes, EachIsToldByCheckAndByTheLog) {
  const std::string feed = "Until it is corrected, the built-in feed server " +
                           settings_builtin().feed_server_address + " is used.";
  const std::string other_version = "this terminal's version is not the one zuraded is made for: ";
  const struct {
    const char* name;
    std::function<void(const TempDir&)> make;  // the folder as the user left it, after lay_out
    std::string check;                         // what check says
    std::string log;                           // what the log says (GBK); empty: as check
  } cases[] = {
      {"a misspelt key",
       [](const TempDir& r) {
         r.write("\\zuraded.ini", std::string("[servers]\r\nfeed_server_adress=h\r\n") + k_log_on);
       },
       "zuraded.ini: [servers] feed_server_adress is not a setting zuraded knows, so it is not used; did you "
       "mean "
       "feed_server_address?",
       ""},
      {"UTF-8 with its mark, a full-width colon",
       [](const TempDir& r) {
         r.write("\\zuraded.ini",
                 k_bom + "[servers]\r\nfeed_server_address=" + k_colon_utf8 + "\r\n" + k_log_on);
       },
       "zuraded.ini: feed_server_address = \"" + k_colon_utf8 +
           "\" is refused: \"\xEF\xBC\x9A\" is a full-width "
           "colon, typed with a Chinese input method; type the plain colon \":\" instead. " +
           feed,
       "zuraded.ini: feed_server_address = \"127.0.0.1\xA3\xBA"
       "8080\" is refused: \"\xA3\xBA\" is a full-width "
       "colon"},
      {"UTF-8 without its mark",
       [](const TempDir& r) {
         r.write("\\zuraded.ini", "[servers]\r\nfeed_server_address=" + k_colon_utf8 + "\r\n" + k_log_on);
       },
       "zuraded.ini is saved as UTF-8 without a byte order mark, so zuraded reads every character beyond "
       "plain "
       "English letters and digits wrongly. Open it in Notepad, choose File > Save As, set Encoding to "
       "\"ANSI\"",
       ""},
      {"full-width digits",
       [](const TempDir& r) {
         r.write("\\zuraded.ini",
                 std::string("[servers]\r\nfeed_server_address=h:\xA3\xB8\xA3\xB0\r\n") + k_log_on);
       },
       "zuraded.ini: feed_server_address = \"h:\xEF\xBC\x98\xEF\xBC\x90\" is refused: \"\xEF\xBC\x98\" is a "
       "full-width digit, typed with a Chinese input method; type the plain digit \"8\" instead. " +
           feed,
       "is a full-width digit"},
      {"a web address",
       [](const TempDir& r) {
         r.write("\\zuraded.ini",
                 std::string("[servers]\r\nfeed_server_address=http://h:8080\r\n") + k_log_on);
       },
       "zuraded.ini: feed_server_address = \"http://h:8080\" is refused: it begins with \"http://\"; write "
       "only "
       "the host and its port, such as 127.0.0.1:8080. " +
           feed,
       ""},
      {"a refused proxy: the feed goes direct",
       [](const TempDir& r) {
         r.write("\\zuraded.ini", std::string("[feed]\r\nproxy=p:70000\r\n") + k_log_on);
       },
       "zuraded.ini: proxy = \"p:70000\" is refused: the port 70000 is out of range: a port is a number from "
       "1 to "
       "65535. Until it is corrected, the feed goes direct, without a proxy.",
       ""},
      {"a wrong browser module",
       [](const TempDir& r) {
         r.write_sparse("\\KVT_StockBrowser.dll", k_module_size - 1);
         r.write("\\zuraded.ini", k_log_on);
       },
       "fails: " + other_version +
           "its KVT_StockBrowser.dll is 10,380,799 bytes, where the version zuraded is made "
           "for has one of 10,380,800 bytes.",
       "host check failed: " + other_version +
           "its KVT_StockBrowser.dll is 10,380,799 bytes, where the version "
           "zuraded is made for has one of 10,380,800 bytes; the plug-in stays idle"},
      {"a file that marks another version",
       [](const TempDir& r) {
         r.write("\\KVTExcel.dll", "x");
         r.write("\\zuraded.ini", k_log_on);
       },
       "fails: " + other_version + "KVTExcel.dll in its folder marks another version.",
       "host check failed: " + other_version +
           "KVTExcel.dll in its folder marks another version; the plug-in "
           "stays idle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out(run);
    c.make(run);
    const CliRun r = run_cli({"check", "--run-dir", run.path()});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.check), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("result: all is well"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("remove"), std::string::npos) << r.out;
    const std::vector<std::string> log = start_log(run);
    EXPECT_TRUE(has_line_with(log, c.log.empty() ? c.check : c.log)) << joined(log);
  }
}

TEST(FirstMistakes, AnEmptyFolderIsToldOnceAndAMissingOneSaysSo) {
  TempDir run;
  run.write("\\zuraded.ini", k_log_on);
  const CliRun r = run_cli({"check", "--run-dir", run.path()});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::size_t at = r.out.find(k_not_a_terminal);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(k_not_a_terminal, at + 1), std::string::npos) << r.out;  // once
  EXPECT_EQ(r.out.find("the records of this market are lost"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: 1 problem\n"), std::string::npos) << r.out;
  EXPECT_TRUE(has_line_with(start_log(run),
                            "host check failed: KVT_StockBrowser.dll is not in this folder, so this "
                            "is not the folder of the terminal zuraded is made for"));

  const CliRun missing = run_cli({"check", "--run-dir", run.join("\\nowhere")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(
      missing.err.find("' does not exist: name the folder of the host terminal's program, the one that holds "
                       "KVT_StockBrowser.dll"),
      std::string::npos)
      << missing.err;
}

// A proxy that refuses, and one that takes the request and never answers: told as the
// proxy's by check --online and by the feed's log, never as a server that is down.
TEST(FirstMistakes, ADeadProxyIsToldAsTheProxys) {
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
    silent.set(std::string(origin) + "/ygetblockallddxpm.php", nothing);
  const struct {
    const char* name;
    std::string proxy;
    std::string reason;
  } cases[] = {
      {"it refuses", closed, "the proxy " + closed + " refuses the connection or cannot be reached"},
      {"it does not answer", silent.address(),
       "no whole answer through the proxy " + silent.address() + " within the time-out"},
  };
  http_set_default_timeout_s(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out(run);
    run.write("\\zuraded.ini", "[feed]\r\nentry_pause_ms=0\r\nproxy=" + c.proxy + "\r\n" + k_log_on);
    const CliRun r = run_cli({"check", "--online", "--run-dir", run.path(), "--server",
                              "zuraded-feed.invalid", "--catalogue-server", closed});
    EXPECT_NE(r.out.find("  - block list: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("block list: no answer from zuraded-feed.invalid:"), std::string::npos) << r.out;
    const CliRun fed =
        run_cli({"feed", "--once", "--run-dir", run.path(), "--server", "zuraded-feed.invalid"});
    EXPECT_TRUE(has_line_with(log_events(run.read("\\zuraded.log")), " ms: " + c.reason))
        << run.read("\\zuraded.log") << fed.out << fed.err;
  }
  http_set_default_timeout_s(0);
}

}  // namespace
