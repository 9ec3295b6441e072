// `zuraded check --online` against the loopback server: the lists downloaded and described.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/check_run.hpp"
#include "support/loopback_server.hpp"

namespace {

// Runs the check command in process with --online against a loopback HTTP server and asserts on
// the printed report and the exit status. Every test starts from a fixture with an orderly run
// directory and usable answers on the five paths, then replaces the answers or servers it is about
// before it runs the command. Table rows are read through line_of, which squeezes the column
// padding, while warnings and problems are matched in the raw output. A problem makes the exit
// status 1; a warning leaves it at 0.
LoopbackResponse answer(const std::string& body, int status = 200) {
  LoopbackResponse r;
  r.body = body;
  r.status = status;
  if (status != 200) r.reason = "Not Found";
  return r;
}

// Builds a list of n line elements, so cutting it at the line marker gives n + 1 pieces, the first
// being the header. With n = 10 the codes run from SH600000 to SH600009. The text bytes are GBK,
// in agreement with the encoding that the header declares.
std::string xml_lines(int n) {
  std::string out = "<?xml version=\"1.0\" encoding=\"gbk\"?><data>";
  for (int i = 0; i < n; ++i)
    out += "<line no=\"" + std::to_string(i) + "\"><stk>SH60000" + std::to_string(i) +
           "</stk><dat>x_\xd4\xf6\xb3\xd6</dat></line>";  // 增持
  return out + "</data>";
}

// googletest constructs a new fixture for each test, so an answer replaced in one test does not
// reach the next.
class CheckOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the folders and the browser module the host check would add a problem of its own,
    // and no test could expect status 0.
    lay_out(run_);
    // The path is registered without a query string, although the request for it carries one.
    server_.set("/ygetblockallddxpm.php", answer(k_block_list));
    server_.set("/ygetnewallddxpm.php", answer(k_stock_list));
    server_.set("/platform/download/ABK/full.ABK", answer(k_catalogue));
    server_.set("/platform/fyb/ychpj/jgpjhz.xml", answer(xml_lines(12)));
    // Two lines are deliberately under the ten that a usable list needs, so the default setup
    // already yields one warning.
    server_.set("/platform/fyb/zqsc/zttz.xml", answer(xml_lines(2)));
  }
  CliRun check_online() {
    // Both server options name the loopback server, so no outside host is asked and one recorder
    // sees the requests for all five lists.
    return check(run_, {"--online", "--server", server_.address(), "--catalogue-server", server_.address()});
  }

  // Kept as an array, not a pointer, so that sizeof minus the terminating zero is the byte count
  // that the report must show. The two rows of data become "2 entries".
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
  // Status 0 although zttz.xml is too short: a warning does not count as a problem.
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  const std::string block = line_of(r.out, "block list");
  // rfind with position 0 tests for a prefix. The elapsed milliseconds differ from run to run, so
  // the text before and after them is checked separately.
  EXPECT_EQ(block.rfind("block list HTTP 200 ", 0), 0u) << block;
  EXPECT_NE(block.find(" ms " + std::to_string(sizeof k_block_list - 1) +
                       " bytes update time 2013-01-04 15:00:03, 2 entries"),
            std::string::npos)
      << block;
  const std::string stock = line_of(r.out, "stock list");
  // The entry count follows the byte count directly: no update time is told for the stock list.
  EXPECT_NE(stock.find(" ms " + std::to_string(sizeof k_stock_list - 1) + " bytes 3 entries"),
            std::string::npos)
      << stock;

  // The server sends the section names in GBK and the report must show them in UTF-8, so this also
  // covers the conversion.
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
  // Exactly five requests, together with one match for each of the five targets below, leaves no
  // room for an extra or repeated download. The order of the requests is left open.
  ASSERT_EQ(lines.size(), 5u);
  for (const char* target : targets) {
    int n = 0;
    // Matching on through " HTTP/1." compares the target to its very end, so a request with a
    // longer query string does not count.
    for (const std::string& l : lines)
      n += l.rfind("GET " + std::string(target) + " HTTP/1.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(n, 1) << target;
  }
}

// check and the catalogue update agree on an XML list at the boundary: check calls the one
// that the update refuses unusable (a warning), and the one that it takes usable.
TEST_F(CheckOnline, AgreesWithTheUpdateOnTheXmlListsAtTheBoundary) {
  // Each XML list is paired with the file that the update makes from it, so both commands are
  // judged on the same list.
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
    // The error stream is merged into the output, so the refusal is found whichever stream it goes
    // to. The blocks command takes the catalogue's server through --server.
    const CliRun updated =
        run_cli({"blocks", "--run-dir", run_.path(), "--server", server_.address()}, ErrorStream::merged);
    for (const auto& list : lists) {
      SCOPED_TRACE(list.file);
      // Of the three sizes, 9 is refused while 10 and 11 are taken, which pins the limit from both
      // sides.
      const bool usable = lines >= 10;
      const std::string warning = std::string("warning: ") + list.file +
                                  " has fewer than 10 lines: the update leaves its block list as it is\n";
      // Compares two truths: the warning is absent exactly when the list is usable. With 9 lines
      // it is present, so both sides are false and the check passes.
      EXPECT_EQ(checked.out.find(warning) == std::string::npos, usable) << checked.out;
      // The outcome must follow the file name directly, so "not written: " cannot pass for
      // "written, ".
      EXPECT_NE(updated.out.find(list.written_as + std::string(usable ? "written, " : "not written: ")),
                std::string::npos)
          << updated.out;
    }
    EXPECT_EQ(checked.status, 0) << checked.out;  // a warning is no problem
    EXPECT_EQ(updated.status, 0) << updated.out;  // a list refused is no failure
  }
}

// Covers two ways of getting nothing: a connection closed without a response, and a response with
// status 200 and no body. Each needs its own wording in the table and in the problems.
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
  // The line ends right after the address: for a dropped connection the reason stands only in the
  // table.
  EXPECT_NE(r.out.find("  - block list: no answer from " + server_.address() + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  - stock list: " + server_.address() + " answered with an empty body\n"),
            std::string::npos)
      << r.out;
}

// The catalogue's sections as the update reads them: a marker line with nothing after it, or
// one after a missing one, is not read.
TEST_F(CheckOnline, CatalogueSectionsAreToldAsTheUpdateReadsThem) {
  // The sections are read in a fixed order. In the first case the second section is empty but
  // counts, since another marker follows it, while the last marker ends the file. In the second,
  // the gap at the second section leaves the two after it unread. In the third, the first section
  // itself has nothing after it, so the warning is that no block list gets written at all.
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
    // Only the catalogue changes between cases; the other four lists keep their default answers.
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
    // The server lives only to obtain an address with a port that was just in use; the end of this
    // scope closes it before the command runs.
    LoopbackServer gone;
    refused = gone.address();  // nothing listens there any more
  }
  // Names under .invalid are reserved and never resolve, so the first case does not depend on the
  // network.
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
      // The reason must be the last thing on the row, with nothing appended.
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
  // Here the reason names the proxy, host and port included, so a user can tell which setting to
  // correct.
  const struct {
    std::string proxy;
    std::string reason;
  } cases[] = {
      {"zuraded-proxy.invalid:3128", "the name of the proxy zuraded-proxy.invalid:3128 does not resolve"},
      {closed, "the proxy " + closed + " refuses the connection or cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    // Rewrites the settings file for each case, as the proxy is given there and not by an option.
    run_.write("\\zuraded.ini", "[feed]\r\nproxy=" + c.proxy + "\r\n");
    // The feed's name does not resolve either, so a request that went around the proxy would fail
    // with a different reason. The catalogue server is reachable, and only the two ranking lists
    // are examined.
    const CliRun r = check(
        run_, {"--online", "--server", "zuraded-feed.invalid", "--catalogue-server", server_.address()});
    EXPECT_EQ(r.status, 1) << r.out;
    for (const char* name : {"block list", "stock list"}) {
      SCOPED_TRACE(name);
      const std::string line = line_of(r.out, name);
      // std::min keeps the unsigned subtraction from wrapping when the row is shorter than the
      // reason; the whole row is then compared and the test fails with a readable message instead
      // of an exception.
      EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.reason.size())), c.reason) << line;
      EXPECT_NE(r.out.find("  - " + std::string(name) + ": " + c.reason +
                           ", so zuraded-feed.invalid was not asked; correct the proxy, or take it out to go "
                           "direct\n"),
                std::string::npos)
          << r.out;
    }
  }
}

// Mixes two problems (a 404 and a dropped connection) with three warnings: no update time,
// sections out of order, and the default short zttz.xml. Only the problems may be counted.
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
  // One row also checks the singular "1 entry".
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
  // The count is 2 despite the warnings, and the problems come in the order of the lists, not in
  // the order the answers were set.
  EXPECT_NE(r.out.find("result: 2 problems\n  - stock list: " + server_.address() +
                       " answered HTTP 404\n"
                       "  - jgpjhz.xml: no answer from " +
                       server_.address() + "\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
