// `zuraded check` on the settings: zuraded.ini's values and where each came from, the feed's
// proxy, and the tray's settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/product_texts.hpp"
#include "app/settings.hpp"
#include "cli/check_run.hpp"
#include "support/loopback_server.hpp"

namespace {

// Runs the check command on run directories that are in order except for their settings, so the
// exit status and the number of problems come from the settings alone. Each test writes
// zuraded.ini or the tray's settings file, or leaves it out, and compares the report's rows, which
// hold a name, the value that applies and its origin. Flags win over the file, and the file over
// the built-in defaults. A refused value falls back to the default and is a problem, whereas a
// feed switched off in the tray's file is only a warning. The proxy test also goes online, with a
// loopback server acting as the proxy.
TEST(CheckCommand, SettingsShowWhereEachCameFrom) {
  TempDir run;
  lay_out(run);
  // Sets the feed server and the pause but not the catalogue server, so one run shows both
  // origins.
  run.write("\\zuraded.ini",
            "[servers]\r\nfeed_server_address=feed.example:8081\r\n[feed]\r\nentry_pause_ms=5\r\n");
  const CliRun from_file = check(run);
  EXPECT_EQ(from_file.status, 0) << from_file.out;
  EXPECT_EQ(line_of(from_file.out, "feed_server_address"),
            "feed_server_address feed.example:8081 zuraded.ini");
  EXPECT_EQ(line_of(from_file.out, "entry_pause_ms"), "entry_pause_ms 5 ms zuraded.ini");
  const std::string catalogue = line_of(from_file.out, "catalogue_server_address");
  // 17 is the length of " built-in default" with its leading space; the address before it is left
  // open.
  EXPECT_EQ(catalogue.substr(catalogue.size() - 17), " built-in default") << catalogue;
  EXPECT_NE(from_file.out.find("(zuraded.ini is present)"), std::string::npos) << from_file.out;

  // The file still names feed.example:8081, so this shows the flag winning over it.
  const CliRun flags = check(run, {"--server", "127.0.0.1:9", "--catalogue-server", "blocks.example"});
  EXPECT_EQ(line_of(flags.out, "feed_server_address"), "feed_server_address 127.0.0.1:9 flag");
  EXPECT_EQ(line_of(flags.out, "catalogue_server_address"), "catalogue_server_address blocks.example flag");

  // A second directory without the settings file: its absence is told but is no problem.
  TempDir bare;
  lay_out(bare);
  const CliRun defaults = check(bare);
  EXPECT_NE(defaults.out.find("(zuraded.ini is not present: built-in defaults apply)"), std::string::npos)
      << defaults.out;
}

TEST(CheckCommand, RefusedSettingsAreProblemsAndTheDefaultsApply) {
  TempDir run;
  lay_out(run);
  // Each value breaks a different rule: a space inside the address, a port above 65535, and a
  // pause above 10000 ms.
  run.write(
      "\\zuraded.ini",
      "[servers]\r\nfeed_server_address=feed.example:80 /x\r\ncatalogue_server_address=cat.example:99999\r\n"
      "[feed]\r\nentry_pause_ms=99999999999\r\n");
  const CliRun r = check(run);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string defaulted = " built-in default (zuraded.ini's value refused)";
  for (const char* key : {"feed_server_address", "catalogue_server_address", "entry_pause_ms"}) {
    const std::string line = line_of(r.out, key);
    // std::min guards against a row shorter than the expected ending, where the unsigned
    // subtraction would wrap and substr would throw.
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), defaulted.size())), defaulted) << line;
  }
  EXPECT_EQ(line_of(r.out, "entry_pause_ms"), "entry_pause_ms 30 ms" + defaulted);
  EXPECT_NE(r.out.find("result: 3 problems\n"), std::string::npos) << r.out;
  // The expected addresses are taken from the program's own defaults, so changing a default does
  // not break this test.
  const Settings builtin = settings_builtin();
  EXPECT_NE(r.out.find("  - zuraded.ini: feed_server_address = \"feed.example:80 /x\" is refused: it holds a "
                       "space; take the space out. Until it is corrected, the built-in feed server " +
                       builtin.feed_server_address + " is used.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("  - zuraded.ini: catalogue_server_address = \"cat.example:99999\" is refused: the port "
                 "99999 is out of range: a port is a number from 1 to 65535. Until it is corrected, the "
                 "built-in catalogue server " +
                 builtin.catalogue_server_address + " is used.\n"),
      std::string::npos)
      << r.out;
  // The value does not fit in 32 bits, yet the message must repeat it digit for digit, neither
  // wrapped nor clipped.
  EXPECT_NE(
      r.out.find("  - zuraded.ini: entry_pause_ms = \"99999999999\" is refused: 99999999999 ms is more "
                 "than the longest pause of 10000 ms. Until it is corrected, the built-in pause of 30 ms "
                 "applies.\n"),
      std::string::npos)
      << r.out;

  // A flag takes the place of the refused value; the file stays a problem for the plug-in.
  const CliRun flagged = check(run, {"--server", "127.0.0.1:9"});
  EXPECT_EQ(flagged.status, 1) << flagged.out;
  EXPECT_EQ(line_of(flagged.out, "feed_server_address"), "feed_server_address 127.0.0.1:9 flag");
  // Still three: the flag changes which value applies, not the verdict on the file.
  EXPECT_NE(flagged.out.find("result: 3 problems\n"), std::string::npos) << flagged.out;
}

// The feed's proxy: shown with where it came from, refused like a server address, and the
// ranking lists of --online are asked through it, as the feed asks for them.
TEST(CheckCommand, ShowsTheFeedsProxyAndAsksTheListsThroughIt) {
  LoopbackServer proxy;
  // This name never resolves, so an answer with status 200 can only have come through the proxy.
  const std::string origin = "http://zuraded-feed.invalid";
  // A client sends a proxy the full URL, not just the path, so the answers are registered under
  // full URLs, with and without the default port.
  for (const std::string& server : {origin, origin + ":80"}) {  // Wine's client names the port
    LoopbackResponse r;
    r.body = "{\"updatetime\":\"2013-01-04 15:00:03\",\"data\":[[\"880301\"]]}";
    proxy.set(server + "/ygetblockallddxpm.php", r);
    r.body = "{\"nowdate\":\"2013-01-04\",\"data\":[[\"600000\"]]}";
    proxy.set(server + "/ygetnewallddxpm.php", r);
  }
  const struct {
    const char* name;
    std::string ini;  // empty: no file
    std::string line;
    bool refused;
  } cases[] = {
      {"none", "", "proxy none (the feed goes direct) built-in default", false},
      {"empty", "[feed]\r\nproxy=\r\n", "proxy none (the feed goes direct) built-in default", false},
      {"from zuraded.ini", "[feed]\r\nproxy=" + proxy.address() + "\r\n",
       "proxy " + proxy.address() + " zuraded.ini", false},
      {"refused", "[feed]\r\nproxy=http://" + proxy.address() + "\r\n",
       "proxy none (the feed goes direct) built-in default (zuraded.ini's value refused)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out(run);
    if (!c.ini.empty()) run.write("\\zuraded.ini", c.ini);
    const CliRun r = check(run);
    EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.out;
    EXPECT_EQ(line_of(r.out, "proxy"), c.line) << r.out;
    // What applies is no proxy at all, not a server.
    const std::string problem =
        "  - zuraded.ini: proxy = \"http://" + proxy.address() +
        "\" is refused: it begins with \"http://\"; write only the host and its port, "
        "such as 127.0.0.1:8080. Until it is corrected, the feed goes direct, without a "
        "proxy.\n";
    // The message is looked for in all four cases and must appear in the refused one only.
    EXPECT_EQ(r.out.find(problem) != std::string::npos, c.refused) << r.out;
  }

  TempDir run;
  lay_out(run);
  run.write("\\zuraded.ini", "[feed]\r\nproxy=" + proxy.address() + "\r\n");
  // The catalogue server does not resolve either, so its files fail here; that is why the exit
  // status is not checked.
  const CliRun r = check(run, {"--online", "--server", "zuraded-feed.invalid", "--catalogue-server",
                               "zuraded-catalogue.invalid"});
  EXPECT_NE(r.out.find("  feed server zuraded-feed.invalid through the proxy " + proxy.address() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(line_of(r.out, "block list").rfind("block list HTTP 200 ", 0), 0u) << r.out;
  EXPECT_EQ(line_of(r.out, "stock list").rfind("stock list HTTP 200 ", 0), 0u) << r.out;
  // Only the two ranking lists may reach the proxy. A third request would mean that a catalogue
  // file went through it as well.
  ASSERT_EQ(proxy.requests().size(), 2u);
  // A request line with the full URL shows that the client addressed the server as a proxy and did
  // not take it for the feed server itself.
  for (const RecordedRequest& q : proxy.requests()) {
    EXPECT_EQ(q.request_line.rfind("GET " + origin, 0), 0u) << q.request_line;
  }
}

TEST(CheckCommand, TellsWhatTheTraySettingsFileSaysAboutTheFeed) {
  const std::string section = "[\xbb\xf9\xb1\xbe\xc9\xe8\xd6\xc3]\r\n";  // [基本设置]
  // The literal is split because F is a hexadecimal digit: joined, it would be read as part of the
  // escape before it.
  const std::string key =
      "\xc8\xa1"
      "FZQ\xca\xfd\xbe\xdd";  // 取FZQ数据
  // The feed counts as switched on unless the file says otherwise: a missing file and a missing
  // key both leave it on, and of these cases only the value 0 keeps it off.
  const struct {
    const char* name;
    std::optional<std::string> content;  // none: no file
    const char* says;
    bool warned;
  } cases[] = {
      {"no file", std::nullopt, "not present: the feed is switched on when the tray window is created",
       false},
      {"on", section + key + "=1\r\n", " = 1: the feed is switched on when the tray window is created",
       false},
      {"off", section + key + "=0\r\n", " = \"0\": the feed stays off until it is switched on", true},
      {"key missing", section + "other=1\r\n", " is not set: the feed is switched on", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    lay_out(run);
    if (c.content) run.write(k_settings_file, *c.content);
    const CliRun r = check(run);
    // Status 0 in the "off" case too, since switching the feed off is the user's choice and only
    // warned about.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // 点播配置.ini, as the console shows it
    const std::string warning =
        "warning: the feed is switched off in \xe7\x82\xb9\xe6\x92\xad\xe9\x85\x8d\xe7\xbd\xae.ini\n";
    EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned) << r.out;
  }
}

}  // namespace
