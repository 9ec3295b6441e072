// Bad usage of the inspection commands exits 2 with a message; --help exits 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(InspectionUsage, BadUsageExitsTwoWithAMessage) {
  TempDir dir;
  dir.write("\\f", "");
  const std::string f = dir.join("\\f");
  const std::string nowhere = dir.join("\\nowhere");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"daystat"}, "daystat: which FILE?"},
      {{"daystat", f, f}, "daystat: one FILE only"},
      {{"daystat", f, "--format"}, "daystat: --format needs a value"},
      {{"daystat", f, "--format", "xml"}, "daystat: --format wants table, csv or json, not 'xml'"},
      {{"daystat", "--verbose", f}, "daystat: unknown option '--verbose'"},
      {{"daystat", f, "--chart", "f18"}, "daystat: --chart wants f16, f17, 1000-T26, T24+T22, T22"},
      {{"daystat", f, "--chart", "date"}, "not 'date'"},
      {{"daystat", f, "--chart", "--format", "csv"}, "daystat: --chart and --format do not go together"},
      {{"daystat", "--chart"}, "daystat: which FILE?"},
      {{"blocklist"}, "blocklist: which FILE?"},
      {{"blocklist", f, "--code-length", "0"},
       "blocklist: --code-length wants a whole number from 1 to 4096, not '0'"},
      {{"blocklist", f, "--code-length", "8x"}, "not '8x'"},
      {{"blocklist", f, "--code-length", "-8"}, "not '-8'"},
      {{"blocklist", f, "--code-length"}, "blocklist: --code-length needs a value"},
      {{"blocklist", f, "--format", "TABLE"}, "blocklist: --format wants table, csv or json"},
      {{"check"}, "check: --run-dir DIR is needed"},
      {{"check", "--run-dir"}, "check: --run-dir needs a value"},
      {{"check", "--run-dir", dir.join("\\nowhere")}, "is not a directory"},
      {{"check", "--run-dir", f}, "is not a directory"},
      {{"check", "--run-dir", dir.path(), "--server", "host/path"},
       "check: --server wants HOST or HOST:PORT"},
      {{"check", "--run-dir", dir.path(), "--server", "host:0"}, "not 'host:0'"},
      {{"check", "--run-dir", dir.path(), "--catalogue-server", "h:70000"},
       "check: --catalogue-server wants HOST"},
      {{"check", "--run-dir", dir.path(), "--offline"}, "check: unknown option '--offline'"},
      {{"repair", "--run-dir", dir.path(), "--force"}, "repair: unknown option '--force'"},
      {{"repair", "--run-dir", dir.path(), "--wait"}, "repair: --wait needs a value"},
      {{"repair", "--run-dir", dir.path(), "--wait", "-1"}, "repair: --wait wants a whole number of seconds"},
      {{"repair", "--run-dir", dir.path(), "--wait", "5s"}, "not '5s'"},
      {{"repair", "--run-dir", f}, "repair: run directory"},
      {{"repair", "--run-dir", ""}, "repair: --run-dir needs a directory"},
      // The settings' rules: a host of letters, digits, dots and hyphens, a port of 1-65535,
      // a pause of 0-10000 ms. (A run directory that is none, so that a flag let through
      // never reaches a server.)
      {{"check", "--run-dir", dir.path(), "--server", "host name"},
       "check: --server wants HOST or HOST:PORT"},
      {{"check", "--run-dir", dir.path(), "--catalogue-server", "h_st"}, "not 'h_st'"},
      {{"feed", "--run-dir", nowhere, "--server", "feed.example:80 /x"},
       "feed: --server wants HOST or HOST:PORT"},
      {{"feed", "--run-dir", nowhere, "--server", "[::1]:80"}, "not '[::1]:80'"},
      {{"feed", "--run-dir", nowhere, "--pace-ms", "10001"},
       "feed: --pace-ms wants a whole number of milliseconds from 0 to 10000"},
      {{"feed", "--run-dir", nowhere, "--pace-ms", "99999999999"}, "not '99999999999'"},
      {{"feed", "--run-dir", nowhere, "--pace-ms", "+5"}, "not '+5'"},
      {{"blocks", "--run-dir", nowhere, "--server", "blocks.example:0"},
       "blocks: --server wants HOST or HOST:PORT"},
      {{"blocks", "--run-dir", nowhere, "--server", "blocks.example:"}, "not 'blocks.example:'"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(InspectionUsage, HelpExitsZeroWithTheCommandsUsage) {
  for (const char* command : {"daystat", "blocklist", "check", "repair"}) {
    SCOPED_TRACE(command);
    const CliRun r = run_cli({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: zuraded " + std::string(command) + " ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
  }
}

}  // namespace
