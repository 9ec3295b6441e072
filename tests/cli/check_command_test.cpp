// `zuraded check` on temporary run directories, and with --online against the loopback server.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/product_texts.hpp"
#include "app/settings.hpp"
#include "app/status_file.hpp"
#include "cli/cli_run.hpp"
#include "cli/escaping.hpp"
#include "http/exchange.hpp"
#include "support/links.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const char* const k_folders[] = {"\\data\\SH\\DAYSTAT", "\\data\\SZ\\DAYSTAT", "\\data\\B$\\DAYSTAT",
                                 "\\userdata\\SelfData"};
constexpr std::size_t k_module_size = 10380800;

// A run directory where everything is in order: the four folders and the browser module.
void lay_out(const TempDir& run) {
  for (const char* folder : k_folders) run.make_dirs(folder);
  run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
}

CliRun check(const TempDir& run, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"check", "--run-dir", run.path()};
  args.insert(args.end(), more.begin(), more.end());
  return run_cli(args);
}

// The line of the output that starts with the given text, after its indentation.
std::string line_of(const std::string& out, const std::string& start) {
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::size_t text = line.find_first_not_of(' ');
    if (text != std::string::npos && line.compare(text, start.size(), start) == 0)
      return squeeze_spaces(line.substr(text));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

TEST(CheckCommand, HostCheckVerdictAndItsReason) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> change;
    int status;
    const char* reason;
  } cases[] = {
      {"everything in order", [](const TempDir&) {}, 0,
       "passes: no sentinel file is present and KVT_StockBrowser.dll is 10,380,800 bytes"},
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
      if (std::string(folder) != c.absent) run.make_dirs(folder);
    }
    run.make_dirs("\\userdata");
    if (c.file_in_place) run.write(c.absent, "not a folder");
    const CliRun r = check(run);
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string name = std::string(c.absent).substr(1);
    EXPECT_EQ(line_of(r.out, name), c.line) << r.out;
    EXPECT_EQ(line_of(r.out, "data\\SH\\DAYSTAT"), "data\\SH\\DAYSTAT present") << r.out;
    EXPECT_NE(r.out.find("result: 1 problem\n  - " + name +
                         (c.file_in_place ? " is not a directory\n" : " is missing\n")),
              std::string::npos)
        << r.out;
  }
}

TEST(CheckCommand, SettingsShowWhereEachCameFrom) {
  TempDir run;
  lay_out(run);
  run.write("\\zuraded.ini",
            "[servers]\r\nfeed_server_address=feed.example:8081\r\n[feed]\r\nentry_pause_ms=5\r\n");
  const CliRun from_file = check(run);
  EXPECT_EQ(from_file.status, 0) << from_file.out;
  EXPECT_EQ(line_of(from_file.out, "feed_server_address"),
            "feed_server_address feed.example:8081 zuraded.ini");
  EXPECT_EQ(line_of(from_file.out, "entry_pause_ms"), "entry_pause_ms 5 ms zuraded.ini");
  const std::string catalogue = line_of(from_file.out, "catalogue_server_address");
  EXPECT_EQ(catalogue.substr(catalogue.size() - 17), " built-in default") << catalogue;
  EXPECT_NE(from_file.out.find("(zuraded.ini is present)"), std::string::npos) << from_file.out;

  const CliRun flags = check(run, {"--server", "127.0.0.1:9", "--catalogue-server", "blocks.example"});
  EXPECT_EQ(line_of(flags.out, "feed_server_address"), "feed_server_address 127.0.0.1:9 flag");
  EXPECT_EQ(line_of(flags.out, "catalogue_server_address"), "catalogue_server_address blocks.example flag");

  TempDir bare;
  lay_out(bare);
  const CliRun defaults = check(bare);
  EXPECT_NE(defaults.out.find("(zuraded.ini is not present: built-in defaults apply)"), std::string::npos)
      << defaults.out;
}

TEST(CheckCommand, RefusedSettingsAreProblemsAndTheDefaultsApply) {
  TempDir run;
  lay_out(run);
  run.write(
      "\\zuraded.ini",
      "[servers]\r\nfeed_server_address=feed.example:80 /x\r\ncatalogue_server_address=cat.example:99999\r\n"
      "[feed]\r\nentry_pause_ms=99999999999\r\n");
  const CliRun r = check(run);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string defaulted = " built-in default (zuraded.ini's value refused)";
  for (const char* key : {"feed_server_address", "catalogue_server_address", "entry_pause_ms"}) {
    const std::string line = line_of(r.out, key);
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), defaulted.size())), defaulted) << line;
  }
  EXPECT_EQ(line_of(r.out, "entry_pause_ms"), "entry_pause_ms 30 ms" + defaulted);
  EXPECT_NE(r.out.find("result: 3 problems\n"), std::string::npos) << r.out;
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
  EXPECT_NE(flagged.out.find("result: 3 problems\n"), std::string::npos) << flagged.out;
}

// The feed's proxy: shown with where it came from, refused like a server address, and the
// ranking lists of --online are asked through it, as the feed asks for them.
TEST(CheckCommand, ShowsTheFeedsProxyAndAsksTheListsThroughIt) {
  LoopbackServer proxy;
  const std::string origin = "http://zuraded-feed.invalid";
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
    EXPECT_EQ(r.out.find(problem) != std::string::npos, c.refused) << r.out;
  }

  TempDir run;
  lay_out(run);
  run.write("\\zuraded.ini", "[feed]\r\nproxy=" + proxy.address() + "\r\n");
  const CliRun r = check(run, {"--online", "--server", "zuraded-feed.invalid", "--catalogue-server",
                               "zuraded-catalogue.invalid"});
  EXPECT_NE(r.out.find("  feed server zuraded-feed.invalid through the proxy " + proxy.address() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(line_of(r.out, "block list").rfind("block list HTTP 200 ", 0), 0u) << r.out;
  EXPECT_EQ(line_of(r.out, "stock list").rfind("stock list HTTP 200 ", 0), 0u) << r.out;
  ASSERT_EQ(proxy.requests().size(), 2u);
  for (const RecordedRequest& q : proxy.requests()) {
    EXPECT_EQ(q.request_line.rfind("GET " + origin, 0), 0u) << q.request_line;
  }
}

TEST(CheckCommand, TellsWhatTheTraySettingsFileSaysAboutTheFeed) {
  const std::string section = "[\xbb\xf9\xb1\xbe\xc9\xe8\xd6\xc3]\r\n";  // [基本设置]
  const std::string key =
      "\xc8\xa1"
      "FZQ\xca\xfd\xbe\xdd";  // 取FZQ数据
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
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // 点播配置.ini, as the console shows it
    const std::string warning =
        "warning: the feed is switched off in \xe7\x82\xb9\xe6\x92\xad\xe9\x85\x8d\xe7\xbd\xae.ini\n";
    EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warned) << r.out;
  }
}

LoopbackResponse answer(const std::string& body, int status = 200) {
  LoopbackResponse r;
  r.body = body;
  r.status = status;
  if (status != 200) r.reason = "Not Found";
  return r;
}

std::string xml_lines(int n) {
  std::string out = "<?xml version=\"1.0\" encoding=\"gbk\"?><data>";
  for (int i = 0; i < n; ++i)
    out += "<line no=\"" + std::to_string(i) + "\"><stk>SH60000" + std::to_string(i) +
           "</stk><dat>x_\xd4\xf6\xb3\xd6</dat></line>";  // 增持
  return out + "</data>";
}

class CheckOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    lay_out(run_);
    server_.set("/ygetblockallddxpm.php", answer(k_block_list));
    server_.set("/ygetnewallddxpm.php", answer(k_stock_list));
    server_.set("/platform/download/ABK/full.ABK", answer(k_catalogue));
    server_.set("/platform/fyb/ychpj/jgpjhz.xml", answer(xml_lines(12)));
    server_.set("/platform/fyb/zqsc/zttz.xml", answer(xml_lines(2)));
  }
  CliRun check_online() {
    return check(run_, {"--online", "--server", server_.address(), "--catalogue-server", server_.address()});
  }

  static constexpr char k_block_list[] =
      "{\"updatetime\":\"2013-01-04 15:00:03\",\"data\":[[\"880301\",\"x\"],[\"880302\",\"y\"]]}";
  static constexpr char k_stock_list[] =
      "{\"nowdate\":\"2013-01-04\",\"data\":[[\"600000\"],[\"000001\"],[\"300001\"]]}";
  // [行业] 银行=, [概念] 券商=, [地域] 上海=, [证监会行业] J=
  static constexpr char k_catalogue[] =
      "[\xd0\xd0\xd2\xb5]\r\n\xd2\xf8\xd0\xd0=SH600000\r\n"
      "[\xb8\xc5\xc4\xee]\r\n\xc8\xaf\xc9\xcc=SH600030\r\n"
      "[\xb5\xd8\xd3\xf2]\r\n\xc9\xcf\xba\xa3=SH600000\r\n"
      "[\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5]\r\nJ=SH600000\r\n";

  TempDir run_;
  LoopbackServer server_;
};

TEST_F(CheckOnline, DownloadsEachListOnceAndDescribesIt) {
  const CliRun r = check_online();
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  const std::string block = line_of(r.out, "block list");
  EXPECT_EQ(block.rfind("block list HTTP 200 ", 0), 0u) << block;
  EXPECT_NE(block.find(" ms " + std::to_string(sizeof k_block_list - 1) +
                       " bytes update time 2013-01-04 15:00:03, 2 entries"),
            std::string::npos)
      << block;
  const std::string stock = line_of(r.out, "stock list");
  EXPECT_NE(stock.find(" ms " + std::to_string(sizeof k_stock_list - 1) + " bytes 3 entries"),
            std::string::npos)
      << stock;

  const std::string catalogue = line_of(r.out, "full.ABK");
  // [行业] [概念] [地域] [证监会行业] as the console shows them
  EXPECT_NE(catalogue.find(
                " bytes sections [\xe8\xa1\x8c\xe4\xb8\x9a] [\xe6\xa6\x82\xe5\xbf\xb5] "
                "[\xe5\x9c\xb0\xe5\x9f\x9f] [\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]"),
            std::string::npos)
      << catalogue;
  EXPECT_NE(line_of(r.out, "jgpjhz.xml").find(" bytes 12 lines"), std::string::npos) << r.out;
  EXPECT_NE(line_of(r.out, "zttz.xml").find(" bytes 2 lines"), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find("warning: zttz.xml has fewer than 10 lines: the update leaves its block list as it is\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("result: all is well\n"), std::string::npos) << r.out;

  std::vector<std::string> lines;
  for (const RecordedRequest& q : server_.requests()) lines.push_back(q.request_line);
  const char* const targets[] = {
      "/ygetblockallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0",
      "/ygetnewallddxpm.php?zf=0&ddx=0&ddy=0&pagenum=8000&orderby=0",
      "/platform/download/ABK/full.ABK",
      "/platform/fyb/ychpj/jgpjhz.xml",
      "/platform/fyb/zqsc/zttz.xml",
  };
  ASSERT_EQ(lines.size(), 5u);
  for (const char* target : targets) {
    int n = 0;
    for (const std::string& l : lines)
      n += l.rfind("GET " + std::string(target) + " HTTP/1.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(n, 1) << target;
  }
}

// check and the catalogue update agree on an XML list at the boundary: check calls the one
// that the update refuses unusable (a warning), and the one that it takes usable.
TEST_F(CheckOnline, AgreesWithTheUpdateOnTheXmlListsAtTheBoundary) {
  const struct {
    const char* file;
    const char* written_as;  // the block list file the update writes from it, as zuraded blocks names it
  } lists[] = {
      {"jgpjhz.xml", "userdata\\SelfData\\\xe8\xaf\x84\xe7\xba\xa7.str: "},  // 评级.str
      {"zttz.xml", "userdata\\SelfData\\\xe4\xb8\xbb\xe9\xa2\x98.str: "},    // 主题.str
  };
  for (const int lines : {9, 10, 11}) {  // 10, 11 and 12 pieces after the cut at the line marker
    SCOPED_TRACE(lines);
    server_.set("/platform/fyb/ychpj/jgpjhz.xml", answer(xml_lines(lines)));
    server_.set("/platform/fyb/zqsc/zttz.xml", answer(xml_lines(lines)));
    const CliRun checked = check_online();
    const CliRun updated =
        run_cli({"blocks", "--run-dir", run_.path(), "--server", server_.address()}, ErrorStream::merged);
    for (const auto& list : lists) {
      SCOPED_TRACE(list.file);
      const bool usable = lines >= 10;
      const std::string warning = std::string("warning: ") + list.file +
                                  " has fewer than 10 lines: the update leaves its block list as it is\n";
      EXPECT_EQ(checked.out.find(warning) == std::string::npos, usable) << checked.out;
      EXPECT_NE(updated.out.find(list.written_as + std::string(usable ? "written, " : "not written: ")),
                std::string::npos)
          << updated.out;
    }
    EXPECT_EQ(checked.status, 0) << checked.out;  // a warning is no problem
    EXPECT_EQ(updated.status, 0) << updated.out;  // a list refused is no failure
  }
}

TEST_F(CheckOnline, SaysWhyARankingListBroughtNothing) {
  LoopbackResponse gone;
  gone.mode = LoopbackResponse::Mode::close_at_once;
  server_.set("/ygetblockallddxpm.php", gone);
  server_.set("/ygetnewallddxpm.php", answer(""));
  const CliRun r = check_online();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(line_of(r.out, "block list").find("failed"), std::string::npos) << r.out;
  EXPECT_NE(line_of(r.out, "block list").find("no connection or no response"), std::string::npos) << r.out;
  EXPECT_NE(line_of(r.out, "stock list").find("an empty body"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  - block list: no answer from " + server_.address() + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  - stock list: " + server_.address() + " answered with an empty body\n"),
            std::string::npos)
      << r.out;
}

// The catalogue's sections as the update reads them: a marker line with nothing after it, or
// one after a missing one, is not read.
TEST_F(CheckOnline, CatalogueSectionsAreToldAsTheUpdateReadsThem) {
  const struct {
    const char* catalogue;  // GBK, as the server sends it
    const char* detail;     // as the console shows it (UTF-8)
    const char* warning;
  } cases[] = {
      // [行业] 银行=, [概念], [地域] 上海=, [证监会行业]
      {"[\xd0\xd0\xd2\xb5]\r\n\xd2\xf8\xd0\xd0=SH600000\r\n[\xb8\xc5\xc4\xee]\r\n"
       "[\xb5\xd8\xd3\xf2]\r\n\xc9\xcf\xba\xa3=SH600000\r\n[\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5]\r\n",
       "sections [\xe8\xa1\x8c\xe4\xb8\x9a] [\xe6\xa6\x82\xe5\xbf\xb5] [\xe5\x9c\xb0\xe5\x9f\x9f]; missing "
       "[\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a] (nothing after it)",
       "warning: full.ABK lacks [\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a] (nothing "
       "after it)\n"},
      // [行业] 银行=, [地域] 上海=, [证监会行业] J=
      {"[\xd0\xd0\xd2\xb5]\r\n\xd2\xf8\xd0\xd0=SH600000\r\n[\xb5\xd8\xd3\xf2]\r\n\xc9\xcf\xba\xa3="
       "SH600000\r\n"
       "[\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5]\r\nJ=SH600000\r\n",
       "sections [\xe8\xa1\x8c\xe4\xb8\x9a]; missing [\xe6\xa6\x82\xe5\xbf\xb5] [\xe5\x9c\xb0\xe5\x9f\x9f] "
       "(not read) [\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a] (not read)",
       "warning: full.ABK lacks [\xe6\xa6\x82\xe5\xbf\xb5] [\xe5\x9c\xb0\xe5\x9f\x9f] (not read) "
       "[\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a] (not read)\n"},
      {"[\xb0\xe6\xb1\xbe]\r\n[\xd0\xd0\xd2\xb5]\r\n",  // [版本] [行业]
       "sections none; missing [\xe8\xa1\x8c\xe4\xb8\x9a] (nothing after it) [\xe6\xa6\x82\xe5\xbf\xb5] "
       "[\xe5\x9c\xb0\xe5\x9f\x9f] [\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]",
       "warning: full.ABK has no [\xe8\xa1\x8c\xe4\xb8\x9a] section: the update writes no block list\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    server_.set("/platform/download/ABK/full.ABK", answer(c.catalogue));
    const CliRun r = check_online();
    EXPECT_NE(line_of(r.out, "full.ABK").find(c.detail), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
  }
}

// A name that does not resolve and a port where nothing listens read differently, in the
// table and in the problems, for the feed's lists and the catalogue's files alike.
TEST_F(CheckOnline, TellsANameThatDoesNotResolveFromARefusedConnection) {
  std::string refused;
  {
    LoopbackServer gone;
    refused = gone.address();  // nothing listens there any more
  }
  const struct {
    std::string server;
    std::string reason;
  } cases[] = {
      {"zuraded-test.invalid", "the server's name does not resolve"},
      {refused, "connection refused or the server unreachable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const CliRun r = check(run_, {"--online", "--server", c.server, "--catalogue-server", c.server});
    EXPECT_EQ(r.status, 1) << r.out;
    for (const char* name : {"block list", "stock list", "full.ABK", "jgpjhz.xml", "zttz.xml"}) {
      SCOPED_TRACE(name);
      const std::string line = line_of(r.out, name);
      EXPECT_NE(line.find(" failed "), std::string::npos) << line;
      EXPECT_EQ(line.substr(line.size() - c.reason.size()), c.reason) << line;
      EXPECT_NE(
          r.out.find("  - " + std::string(name) + ": no answer from " + c.server + ": " + c.reason + "\n"),
          std::string::npos)
          << r.out;
    }
  }
}

// The lists of the feed asked through a proxy that fails: the proxy's failure, naming it; the
// server was never asked.
TEST_F(CheckOnline, AFailingProxyIsToldAsTheProxys) {
  std::string closed;
  {
    LoopbackServer gone;
    closed = gone.address();
  }
  const struct {
    std::string proxy;
    std::string reason;
  } cases[] = {
      {"zuraded-proxy.invalid:3128", "the name of the proxy zuraded-proxy.invalid:3128 does not resolve"},
      {closed, "the proxy " + closed + " refuses the connection or cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    run_.write("\\zuraded.ini", "[feed]\r\nproxy=" + c.proxy + "\r\n");
    const CliRun r = check(
        run_, {"--online", "--server", "zuraded-feed.invalid", "--catalogue-server", server_.address()});
    EXPECT_EQ(r.status, 1) << r.out;
    for (const char* name : {"block list", "stock list"}) {
      SCOPED_TRACE(name);
      const std::string line = line_of(r.out, name);
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.reason.size())), c.reason) << line;
      EXPECT_NE(r.out.find("  - " + std::string(name) + ": " + c.reason +
                           ", so zuraded-feed.invalid was not asked; correct the proxy, or take it out to go "
                           "direct\n"),
                std::string::npos)
          << r.out;
    }
  }
}

TEST_F(CheckOnline, FailedOrUselessAnswersAreProblemsOrWarnings) {
  server_.set("/ygetnewallddxpm.php", answer("no such list", 404));
  LoopbackResponse gone;
  gone.mode = LoopbackResponse::Mode::close_at_once;
  server_.set("/platform/fyb/ychpj/jgpjhz.xml", gone);
  server_.set("/ygetblockallddxpm.php", answer("{\"data\":[[\"880301\"]]}"));
  server_.set("/platform/download/ABK/full.ABK",
              answer("[\xb8\xc5\xc4\xee]\r\n\xc8\xaf\xc9\xcc=SH600030\r\n"     // [概念] 券商=
                     "[\xd0\xd0\xd2\xb5]\r\n\xd2\xf8\xd0\xd0=SH600000\r\n"));  // [行业] 银行=

  const CliRun r = check_online();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(line_of(r.out, "stock list").rfind("stock list HTTP 404 ", 0), 0u) << r.out;
  EXPECT_NE(line_of(r.out, "jgpjhz.xml").find("failed"), std::string::npos) << r.out;
  EXPECT_NE(line_of(r.out, "block list").find("update time none, 1 entry"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("warning: block list has no usable update time: the feed stores nothing\n"),
            std::string::npos)
      << r.out;
  // [概念] before [行业]: only [行业] counts as found in order.
  EXPECT_NE(
      line_of(r.out, "full.ABK")
          .find("sections [\xe8\xa1\x8c\xe4\xb8\x9a]; missing [\xe6\xa6\x82\xe5\xbf\xb5] (out of order)"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("result: 2 problems\n  - stock list: " + server_.address() +
                       " answered HTTP 404\n"
                       "  - jgpjhz.xml: no answer from " +
                       server_.address() + "\n"),
            std::string::npos)
      << r.out;
}

}  // namespace

namespace {

TEST(CheckCommand, ShowsTheLastCycleOfTheLogWhenThereIsOne) {
  TempDir run;
  lay_out(run);
  EXPECT_TRUE(check(run).out.find("log\n  off ([log] file=zuraded.log in zuraded.ini switches it on)\n") !=
              std::string::npos);
  run.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  EXPECT_NE(check(run).out.find("log\n  zuraded.log: not written yet\n"), std::string::npos);
  run.write("\\zuraded.log",
            "2026-12-23 10:00:00.000 cycle start\r\n"
            "2026-12-23 10:00:00.100 next period 240,000 ms (speed class 1, stale flag 1)\r\n"
            "2026-12-23 10:04:00.000 cycle start\r\n"
            "2026-12-23 10:04:00.200 download /ygetblockallddxpm.php: failed after 3 ms: no answer\r\n"
            "2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\r\n");
  const CliRun r = check(run);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find("log\n"
                 "  zuraded.log, 317 bytes; the last fetch cycle:\n"
                 "    2026-12-23 10:04:00.000 cycle start\n"
                 "    2026-12-23 10:04:00.200 download /ygetblockallddxpm.php: failed after 3 ms: no answer\n"
                 "    2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\n\n"),
      std::string::npos)
      << r.out;
}

}  // namespace

namespace {

// The user's folder, named in Chinese with a space: 股票 终端 (GBK).
constexpr char k_chinese_folder[] = "\xB9\xC9\xC6\xB1 \xD6\xD5\xB6\xCB";

#ifdef _WIN32
// The short (8.3) name that the system gives a file of the run directory.
std::string short_name(const TempDir& run, const char* relative) {
  char shorter[MAX_PATH];
  const DWORD n = GetShortPathNameA(run.join(relative).c_str(), shorter, sizeof shorter);
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, sizeof shorter);
  const std::string path(shorter, n);
  const std::string name = path.substr(path.rfind('\\') + 1);
  EXPECT_NE(name, std::string(relative + 1));  // a short name of its own
  return name;
}
#endif

TEST(CheckCommand, ALogThatMayNotGoWhereTheSettingsSayIsAProblem) {
  const std::string dat = "\\data\\SH\\DAYSTAT\\000001.DAT";
  const struct {
    const char* name;
    // Makes what the case needs in the run directory and gives the setting (the system's path
    // bytes, as a user would write them into zuraded.ini).
    std::function<std::string(const TempDir&)> setting;
    const char* says;  // after "log\n  <setting>: refused, it "
  } cases[] = {
      {"a data file", [&](const TempDir&) { return "data\\SH\\DAYSTAT\\000001.DAT"; },
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
      {"the settings", [](const TempDir&) { return "zuraded.ini"; }, "is zuraded.ini, a file of the plug-in's own"},
      {"the status file", [](const TempDir&) { return "zuraded.status"; },
       "is zuraded.status, a file of the plug-in's own"},
      {"a device", [](const TempDir&) { return "COM1"; }, "names the device COM1, not a file"},
      {"a device in a folder", [](const TempDir&) { return "logs\\NUL.log"; },
       "names the device NUL.log, not a file"},
      {"a folder", [](const TempDir&) { return "userdata"; }, "is a directory"},
      {"a hard link to the settings",
       [](const TempDir& r) {
         EXPECT_TRUE(make_hard_link(r.join("\\zuraded.ini"), r.join("\\other.log")));
         return "other.log";
       },
       "is zuraded.ini, a file of the plug-in's own"},
      {"a hard link to a data file",
       [&](const TempDir& r) {
         EXPECT_TRUE(make_hard_link(r.join(dat), r.join("\\other.log")));
         return "other.log";
       },
       "is a file with more than one name (a hard link), which may be any file of the terminal's"},
      {"a symbolic link to the lock",
       [](const TempDir& r) {
         EXPECT_TRUE(make_symlink(r.join("\\zuraded.lock"), r.join("\\other.log")));
         return "other.log";
       },
       "is a link, which the log never writes through"},
      {"a pipe",
       [](const TempDir& r) {
         EXPECT_TRUE(make_fifo(r.join("\\fifo.log")));
         return "fifo.log";
       },
       "is not a plain file (a pipe or a device)"},
#ifdef _WIN32
      {"drive-relative on the run directory's drive",
       [](const TempDir& r) { return r.path().substr(0, 2) + "zuraded.ini"; },
       "is zuraded.ini, a file of the plug-in's own"},
      {"rooted, without a drive", [](const TempDir& r) { return r.path().substr(2) + "\\zuraded.ini"; },
       "is zuraded.ini, a file of the plug-in's own"},
      {"rooted with slashes, naming a data file",
       [](const TempDir& r) { return r.path().substr(2) + "/data/SH/DAYSTAT/000001.DAT"; },
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
      {"the short name of the tray window's settings",
       [](const TempDir& r) { return short_name(r, k_settings_file); },
       "is \xE7\x82\xB9\xE6\x92\xAD\xE9\x85\x8D\xE7\xBD\xAE.ini, a file of the plug-in's own"},  // 点播配置.ini
      {"the short name of the lock", [](const TempDir& r) { return short_name(r, "\\zuraded.lock"); },
       "is zuraded.lock, a file of the plug-in's own"},
#else
      {"a device file", [](const TempDir&) { return "/dev/zero"; }, "is not a plain file (a pipe or a device)"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run(k_chinese_folder);
    lay_out(run);
    run.write(dat, "data");
    run.write("\\zuraded.lock", "");
    run.write(k_settings_file, "");
    run.write("\\zuraded.ini", "[log]\r\nfile=placeholder\r\n");
    // Written over the same file ("wb" truncates it), so that a hard link to it stays one.
    run.write("\\zuraded.ini", "[log]\r\nfile=" + c.setting(run) + "\r\n");
    const CliRun r = check(run);
    remove_fifo(run.join("\\fifo.log"));
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string says = std::string(c.says) + "; no log is written\n";
    EXPECT_NE(r.out.find(": refused, it " + says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  - zuraded.ini: [log] file = \""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\" " + says), std::string::npos) << r.out;
    EXPECT_EQ(run.read(dat), "data");
  }
}

// A data folder that is a link, or is reached through one, elsewhere: the user may have moved
// the data on purpose, so check says so as a warning, not a problem.
TEST(CheckCommand, ADataFolderThatIsALinkElsewhereIsAWarning) {
  const struct {
    const char* name;
    const char* link;  // the folder that is a link to a folder of the same name outside
    const char* says;
  } cases[] = {
      {"a market's folder", "\\data\\SH\\DAYSTAT", "a link to another folder"},
      {"the data folder", "\\data", "reached through the link data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run(k_chinese_folder), outside;
    for (const char* folder : k_folders) {
      const std::string f = folder;
      (f.rfind(c.link, 0) == 0 ? outside : run).make_dirs(folder);
    }
    const std::string parent = std::string(c.link).substr(0, std::string(c.link).rfind('\\'));
    if (!parent.empty()) run.make_dirs(parent);
    run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
    ASSERT_TRUE(make_symlink(outside.join(c.link), run.join(c.link)));
    const CliRun r = check(run);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  data\\SH\\DAYSTAT    present, " + std::string(c.says) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("warning: data\\SH\\DAYSTAT is " + std::string(c.says) +
                         ": the plug-in writes its files where the link points; if the data was moved there "
                         "on purpose, that is as it should be\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("warning: userdata"), std::string::npos) << r.out;
  }
}

#ifndef _WIN32
// A run directory given through a link: the real path of its files is refused as theirs.
TEST(CheckCommand, ALogAtTheRealPathOfALinkedRunDirectorysFilesIsRefused) {
  TempDir real;
  lay_out(real);
  TempDir outer;
  ASSERT_TRUE(make_symlink(real.path(), outer.join("\\terminal")));
  const struct {
    std::string setting;
    const char* says;
  } cases[] = {
      {real.join("\\zuraded.ini"), "is zuraded.ini, a file of the plug-in's own"},
      {real.join("\\data\\SH\\DAYSTAT\\x.log"),
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
      {real.join("\\data\\SH\\..\\SH\\DAYSTAT\\x.log"),
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    real.write("\\zuraded.ini", "[log]\r\nfile=" + c.setting + "\r\n");
    const CliRun r = run_cli({"check", "--run-dir", outer.join("\\terminal")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(": refused, it " + std::string(c.says) + "; no log is written\n"), std::string::npos)
        << r.out;
  }
}
#endif

TEST(CheckCommand, ReadsOnlyTheTailOfALargeLog) {
  TempDir run;
  lay_out(run);
  run.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  const std::string cycle =
      "2026-12-23 10:04:00.000 cycle start\r\n"
      "2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\r\n";
  const std::string filler(3 * 1024 * 1024, 'x');
  run.write("\\zuraded.log", "2026-12-23 10:00:00.000 cycle start\r\n" + filler + "\r\n" + cycle);
  const CliRun r = check(run);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find("  zuraded.log, 3,145,882 bytes; the last fetch cycle:\n"
                 "    2026-12-23 10:04:00.000 cycle start\n"
                 "    2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\n\n"),
      std::string::npos)
      << r.out.substr(0, 2000);
  // The cycle that began before the last 64 KiB is not looked for.
  run.write("\\zuraded.log", "2026-12-23 10:00:00.000 cycle start\r\n" + filler + "\r\n");
  const CliRun old = check(run);
  EXPECT_NE(old.out.find("  zuraded.log, 3,145,767 bytes: no fetch cycle in its last 65,536 bytes\n"),
            std::string::npos)
      << old.out.substr(0, 2000);
}

}  // namespace

namespace {

// "14:32" of a status time written today.
std::string clock_of(const std::string& stamp) { return stamp.substr(11, 5); }

// check tells first what the plug-in last did, from its status file, with the log off.
TEST(CheckCommand, ShowsThePluginsStatusFirst) {
  TempDir run;
  lay_out(run);
  const CliRun none = check(run);
  EXPECT_NE(
      none.out.find("\n\nplug-in\n  zuraded.status is not here: the plug-in has not been started in this "
                    "folder yet"),
      std::string::npos)
      << none.out;

  HostCheckReport failed;
  failed.browser_size = k_module_size - 1;
  status_file_start("1.2.3+abc", run.path(), settings_builtin(), failed);
  const CliRun stopped = check(run);
  EXPECT_NE(
      stopped.out.find("plug-in\n  the plug-in stopped at start: this terminal's version is not the one "
                       "zuraded is made for: its KVT_StockBrowser.dll is 10,380,799 bytes, where the "
                       "version zuraded is made for has one of 10,380,800 bytes (at "),
      std::string::npos)
      << stopped.out;

  HostCheckReport passed;
  passed.passed = true;
  passed.browser_size = k_module_size;
  status_file_start("1.2.3+abc", run.path(), settings_builtin(), passed);
  CycleReport cycle;
  cycle.block_download.asked = cycle.block_ranking_downloaded = cycle.usable_update_time = cycle.new_data = true;
  cycle.update_time = "2027-01-03 14:32:00";
  cycle.block_store.entries = cycle.block_store.written = 30;
  cycle.stock_download.asked = cycle.stock_list_downloaded = cycle.stock_list_stored = true;
  cycle.stock_store.entries = cycle.stock_store.written = 50;
  cycle.next_period_ms = 240000;
  status_file_cycle(run.path(), cycle);
  PluginStatus st;
  ASSERT_TRUE(status_file_parse(run.read("\\zuraded.status"), st));
  const CliRun ran = check(run);
  EXPECT_EQ(ran.status, 0) << ran.out;
  const std::size_t status_at =
      ran.out.find("plug-in\n  the plug-in last ran at " + clock_of(st.cycle) +
                   ", wrote 80 files, next fetch at " + clock_of(st.next_fetch) + "\n");
  EXPECT_NE(status_at, std::string::npos) << ran.out;
  EXPECT_LT(status_at, ran.out.find("host check\n")) << ran.out;  // first
  EXPECT_NE(ran.out.find("    block list: update time 2027-01-03 14:32:00 is new: 30 entries, 30 written, 0 "
                         "failed\n    stock list: 50 entries, 50 written, 0 failed\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("  off ([log] file=zuraded.log"), std::string::npos) << ran.out;
}

}  // namespace

namespace {

// check --online against a server that takes the request and never answers: it says before
// each request what it asks and how long it waits at most; on a terminal a redrawn line shows
// that it still waits.
TEST(CheckWaiting, SaysWhatItAsksAndOnATerminalThatItStillWaits) {
  LoopbackServer silent;
  LoopbackResponse nothing;
  nothing.mode = LoopbackResponse::Mode::never_answer;
  nothing.hold_ms = 4000;
  silent.set("/ygetblockallddxpm.php", nothing);
  silent.set("/ygetnewallddxpm.php", nothing);
  TempDir run;
  lay_out(run);
  http_set_default_timeout_s(2);
  CapturedOutput output;
  output.terminal = true;
  run_command_line({"check", "--online", "--run-dir", run.path(), "--server", silent.address(),
                    "--catalogue-server", "zuraded-test.invalid"},
                   output);
  http_set_default_timeout_s(0);
  const std::string& out = output.out_bytes;
  EXPECT_NE(out.find("  asking " + silent.address() + " for the block list; waiting at most 2 s\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\r    still waiting: 1 s of at most 2 s"), std::string::npos) << out;
  EXPECT_NE(out.find("  asking zuraded-test.invalid for full.ABK; waiting at most "), std::string::npos)
      << out;
}

#ifndef _WIN32
// The tool as a process against the silent server: its line of what it asks comes at once
// (well within a second), and Ctrl-C ends it then and there, by the signal.
TEST(CheckWaiting, TheWaitingLineComesAtOnceAndCtrlCEndsTheWait) {
  LoopbackServer silent;
  LoopbackResponse nothing;
  nothing.mode = LoopbackResponse::Mode::never_answer;
  nothing.hold_ms = 15000;
  silent.set("/ygetblockallddxpm.php", nothing);
  TempDir run;
  lay_out(run);
  TempDir out_dir;
  const std::string out = out_dir.join("\\out.txt");
  const int pid = spawn_process(ZR_CLI_BINARY,
                                {"check", "--online", "--run-dir", run.path(), "--server", silent.address(),
                                 "--catalogue-server", silent.address()},
                                out);
  ASSERT_NE(pid, 0);
  const std::string line = "  asking " + silent.address() + " for the block list; waiting at most 90 s\n";
  // The line is there while the tool still waits for the silent server (it holds the request
  // for 15 s): shown before the answer, not after. The polls are generous for a loaded machine;
  // on an idle one the line comes within milliseconds.
  bool shown = false;
  for (int i = 0; i < 1000 && !shown; ++i) {
    shown = read_native_file(out).find(line) != std::string::npos;
    if (!shown) usleep(10000);
  }
  EXPECT_TRUE(shown) << read_native_file(out);
  int early = 0;
  EXPECT_EQ(waitpid(pid, &early, WNOHANG), 0) << "the tool ended before the interrupt: " << early;
  // The line comes before the request: the interrupt waits until the server has it.
  for (int i = 0; i < 1000 && silent.requests().empty(); ++i) usleep(10000);
  EXPECT_EQ(silent.requests().size(), 1u);
  kill(pid, SIGINT);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << raw << "\n" << read_native_file(out);
  EXPECT_EQ(silent.requests().size(), 1u);  // nothing asked after the interrupt
}
#endif

}  // namespace

namespace {

int g_enter_waits = 0;
std::size_t g_output_before_wait = 0;
CapturedOutput* g_double_click_output = nullptr;
void counting_wait() {
  ++g_enter_waits;
  g_output_before_wait = g_double_click_output->out_bytes.size();
}

// Double-clicked in Explorer: the tool checks its own folder and waits for Enter before its
// window closes, with all it had to say already shown.
TEST(DoubleClicked, ChecksItsOwnFolderAndWaitsForEnter) {
  TempDir run;
  lay_out(run);
  CapturedOutput output;
  g_double_click_output = &output;
  g_enter_waits = 0;
  const int status = run_double_clicked(run.path(), output, counting_wait);
  EXPECT_EQ(status, 0) << output.out_bytes;
  EXPECT_EQ(g_enter_waits, 1);
  const std::string& out = output.out_bytes;
  EXPECT_NE(out.find("run directory  " + printable_path(run.path()) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("result: all is well\n"), std::string::npos) << out;
  const std::string last = "\nPress Enter to close this window.\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  EXPECT_EQ(g_output_before_wait, out.size());  // nothing is left to show after the wait
}

}  // namespace
