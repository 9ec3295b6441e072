// Bad usage of every command exits 2 with a message; --help exits 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "cli/console.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

// Every way of calling the tool wrongly: status 2, a message on stderr saying what is wrong,
// nothing on stdout, and no server asked for anything.
TEST(CommandUsage, BadUsageExitsTwoWithAMessageOnStderr) {
  TempDir dir;
  // This empty file does two jobs. Given to --run-dir it is a path that exists but is no folder;
  // given to daystat and blocklist it is a FILE that is there, so those cases fail on their
  // options and not on a missing file.
  dir.write("\\f", "");
  const std::string f = dir.join("\\f");
  // The folder exists but holds nothing of the host terminal. A check that really ran in it would
  // exit 1 for the failed host check, so status 2 shows that the call was refused for its
  // arguments.
  const std::string run = dir.path();
  // The feed cases given this folder leave out --once, so a value accepted by mistake would
  // otherwise start cycle after cycle. The message they expect is still the flag's own: a bad
  // value has to be reported even though the folder is missing too.
  const std::string nowhere = dir.join("\\nowhere");  // a flag let through finds no run directory
  LoopbackServer server;
  // A working address, so that in the cases that pass it the mistake lies elsewhere in the call. A
  // call let through by mistake would leave its request with this server, where the last line of
  // the test looks for it.
  const std::string srv = server.address();
  // The usage line follows program_name(), while the unknown-command messages in the table carry
  // the fixed word zuraded.
  const std::string program = program_name();
  const struct {
    std::vector<std::string> args;
    // A part of the message, looked for anywhere in stderr. A case can thus check just the end of
    // it: "not 'host:0'" holds the command to quoting the refused value back as it was typed.
    std::string message;
  } cases[] = {
      // the command
      {{}, "usage: " + program + " <command> [options]"},
      {{"fetch"}, "zuraded: unknown command 'fetch'"},
      {{""}, "zuraded: unknown command ''"},
      {{"--verbose"}, "zuraded: unknown command '--verbose'"},
      {{"Feed"}, "zuraded: unknown command 'Feed'"},
      // check
      {{"check", "--run-dir"}, "check: --run-dir needs a value"},
      {{"check", "--run-dir", ""}, "check: --run-dir needs a directory"},
      {{"check", "--run-dir", dir.join("\\nowhere")},
       "' does not exist: name the folder of the host terminal's"},
      {{"check", "--run-dir", f}, "' is not a folder but a file"},
      {{"check", "--run-dir", run, "--server", "host/path"}, "check: --server wants HOST or HOST:PORT"},
      {{"check", "--run-dir", run, "--server", "host:0"}, "not 'host:0'"},
      {{"check", "--run-dir", run, "--server"}, "check: --server needs a value"},
      {{"check", "--run-dir", run, "--catalogue-server", "h:70000"}, "check: --catalogue-server wants HOST"},
      {{"check", "--run-dir", run, "--catalogue-server"}, "check: --catalogue-server needs a value"},
      {{"check", "--run-dir", run, "--offline"}, "check: unknown option '--offline'"},
      {{"check", "--run-dir", run, "extra"}, "check: unknown option 'extra'"},
      {{"check", "--run-dir", run, "--server", srv, "-x"}, "check: unknown option '-x'"},
      // the settings' rules: a host of letters, digits, dots and hyphens, a port of 1-65535,
      // a pause of 0-10000 ms
      {{"check", "--run-dir", run, "--server", "host name"}, "check: --server wants HOST or HOST:PORT"},
      {{"check", "--run-dir", run, "--catalogue-server", "h_st"}, "not 'h_st'"},
      {{"check", "--run-dir", run, "--data", "--offline"}, "check: unknown option '--offline'"},
      // repair
      {{"repair", "--run-dir", run, "--force"}, "repair: unknown option '--force'"},
      {{"repair", "--run-dir", run, "extra"}, "repair: unknown option 'extra'"},
      {{"repair", "--run-dir", run, "--wait"}, "repair: --wait needs a value"},
      {{"repair", "--run-dir", run, "--wait", "-1"}, "repair: --wait wants a whole number of seconds"},
      {{"repair", "--run-dir", run, "--wait", "5s"}, "not '5s'"},
      {{"repair", "--run-dir", run, "--wait", "86401"}, "not '86401'"},
      {{"repair", "--run-dir"}, "repair: --run-dir needs a value"},
      {{"repair", "--run-dir", ""}, "repair: --run-dir needs a directory"},
      {{"repair", "--run-dir", f}, "' is not a folder but a file"},
      // feed (with --once first, so that a wrongly accepted call ends after one cycle)
      {{"feed", "--once", "--run-dir", run, "--server", srv, "--bogus"}, "feed: unknown option '--bogus'"},
      {{"feed", "--once", "--run-dir", run, "--server", srv, "extra"}, "feed: unknown option 'extra'"},
      {{"feed", "--once", "--run-dir", run, "--server", srv, "1"}, "feed: unknown option '1'"},
      {{"feed", "--once", "--server", srv, "--run-dir"}, "feed: --run-dir needs a value"},
      {{"feed", "--once", "--server", srv, "--run-dir", ""}, "feed: --run-dir needs a directory"},
      {{"feed", "--once", "--server", srv, "--run-dir", dir.join("\\no-such-dir")}, "does not exist"},
      {{"feed", "--once", "--run-dir", run, "--server", srv, "--pace-ms"}, "feed: --pace-ms needs a value"},
      {{"feed", "--once", "--run-dir", run, "--server", srv, "--pace-ms", "fast"},
       "feed: --pace-ms wants a whole number"},
      {{"feed", "--once", "--run-dir", run, "--server", srv, "--pace-ms", "-5"},
       "feed: --pace-ms wants a whole number"},
      {{"feed", "--once", "--run-dir", run, "--server"}, "feed: --server needs a value"},
      {{"feed", "--once", "--run-dir", run, "--server", "a/b"}, "feed: --server wants HOST or HOST:PORT"},
      {{"feed", "--once", "--run-dir", run, "--server", "host:99999"},
       "feed: --server wants HOST or HOST:PORT"},
      {{"feed", "--run-dir", nowhere, "--server", "feed.example:80 /x"},
       "feed: --server wants HOST or HOST:PORT"},
      {{"feed", "--run-dir", nowhere, "--server", "[::1]:80"}, "not '[::1]:80'"},
      {{"feed", "--run-dir", nowhere, "--pace-ms", "10001"},
       "feed: --pace-ms wants a whole number of milliseconds from 0 to 10000"},
      {{"feed", "--run-dir", nowhere, "--pace-ms", "99999999999"}, "not '99999999999'"},
      {{"feed", "--run-dir", nowhere, "--pace-ms", "+5"}, "not '+5'"},
      // blocks
      {{"blocks", "--run-dir", run, "--server", srv, "--bogus"}, "blocks: unknown option '--bogus'"},
      {{"blocks", "--run-dir", run, "--server", srv, "extra"}, "blocks: unknown option 'extra'"},
      {{"blocks", "--server", srv, "--run-dir"}, "blocks: --run-dir needs a value"},
      {{"blocks", "--server", srv, "--run-dir", ""}, "blocks: --run-dir needs a directory"},
      {{"blocks", "--server", srv, "--run-dir", dir.join("\\no-such-dir")}, "does not exist"},
      {{"blocks", "--run-dir", run, "--server"}, "blocks: --server needs a value"},
      {{"blocks", "--run-dir", run, "--server", "a/b"}, "blocks: --server wants HOST or HOST:PORT"},
      {{"blocks", "--run-dir", run, "--server", "host:0"}, "blocks: --server wants HOST or HOST:PORT"},
      {{"blocks", "--run-dir", nowhere, "--server", "blocks.example:0"},
       "blocks: --server wants HOST or HOST:PORT"},
      {{"blocks", "--run-dir", nowhere, "--server", "blocks.example:"}, "not 'blocks.example:'"},
      // daystat
      {{"daystat"}, "daystat: which FILE?"},
      {{"daystat", f, f}, "daystat: one FILE only"},
      {{"daystat", f, "--format"}, "daystat: --format needs a value"},
      {{"daystat", f, "--format", "xml"}, "daystat: --format wants table, csv or json, not 'xml'"},
      {{"daystat", f, "--format", "TABLE"}, "daystat: --format wants table, csv or json, not 'TABLE'"},
      {{"daystat", "--verbose", f}, "daystat: unknown option '--verbose'"},
      {{"daystat", f, "--chart", "f18"}, "daystat: --chart wants f16, f17, 1000-T26, T24+T22, T22"},
      {{"daystat", f, "--chart", "date"}, "not 'date'"},
      {{"daystat", f, "--chart", "--format", "csv"}, "daystat: --chart and --format do not go together"},
      {{"daystat", "--chart"}, "daystat: which FILE?"},
      // blocklist
      {{"blocklist"}, "blocklist: which FILE?"},
      {{"blocklist", f, f}, "blocklist: one FILE only"},
      {{"blocklist", f, "--code-length", "0"},
       "blocklist: --code-length wants a whole number from 1 to 4096, not '0'"},
      {{"blocklist", f, "--code-length", "4097"}, "not '4097'"},
      {{"blocklist", f, "--code-length", "8x"}, "not '8x'"},
      {{"blocklist", f, "--code-length", "-8"}, "not '-8'"},
      {{"blocklist", f, "--code-length"}, "blocklist: --code-length needs a value"},
      {{"blocklist", f, "--format", "TABLE"}, "blocklist: --format wants table, csv or json"},
      {{"blocklist", f, "--format"}, "blocklist: --format needs a value"},
      {{"blocklist", "--entries", f}, "blocklist: unknown option '--entries'"},
  };
  for (const auto& c : cases) {
    // Each argument is quoted so that an empty one can be seen in the trace: {""} is shown as
    // zuraded '' and {} as plain zuraded.
    std::string shown = "zuraded";
    for (const std::string& a : c.args) shown += " '" + a + "'";
    SCOPED_TRACE(shown);
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // This holds for the call without a command as well: its usage line belongs on stderr, whereas
    // the same kind of line asked for with --help goes to stdout.
    EXPECT_EQ(r.out, "");
  }
  // Asked once for the whole table, since the server keeps its requests from case to case. A
  // failure here says that some call got as far as the network, but not which one.
  EXPECT_TRUE(server.requests().empty());
}

// The ends of every number option's range are taken, and the value given is the one in
// force, over zuraded.ini's, and named as the flag's: the smallest and the largest allowed.
TEST(CommandUsage, NumbersAtTheEndsOfTheirRangeAreTaken) {
  TempDir dir;
  const std::string run = dir.path();
  // The file's 5 ms is neither of the values given by flag below, so a run that took its pause
  // from here would show another number as well as another source.
  dir.write("\\zuraded.ini", "[feed]\r\nentry_pause_ms=5\r\n");
  std::string closed;
  {
    // The server lives for this block alone, while the string declared outside keeps its address.
    // That address is well formed and passes the check of --server, so the failed connection gives
    // status 1 and not 2. Without a list there are no entries to pause for, so the case of 10000
    // ms does not wait that long.
    LoopbackServer gone;
    closed = gone.address();  // nothing listens there any more: the cycle ends at once
  }
  // One block list entry of each code length: the code, 4 zero bytes, a 244-byte name field.
  const auto one_entry = [&](const char* name, std::size_t code_length) {
    // The zero bytes are built by count because a plain literal would end at the first of them.
    // The parts after the code add up to 4 + 1 + 243 = 248 bytes, so code lengths 1 and 4096 give
    // files of 249 and 4344 bytes, the entry sizes that the cases expect.
    dir.write(name, std::string(code_length, '6') + std::string(4, '\0') + "N" + std::string(243, '\0'));
    return dir.join(name);
  };
  // Each file is exactly one entry long for the code length its case passes, which is why the
  // count comes out as 1 with no bytes left over.
  const std::string shortest = one_entry("\\shortest.str", 1);
  const std::string longest = one_entry("\\longest.str", 4096);
  const struct {
    std::vector<std::string> args;
    // A value at the end of its range must not give 2. Whether the status is 0 or 1 depends on
    // what the command meets afterwards: repair has nothing to do, feed reaches no server, and
    // check finds no host terminal.
    int status;
    std::string shown;  // on stdout, spaces squeezed
  } cases[] = {
      {{"repair", "--run-dir", run, "--wait", "0"}, 0, "nothing to repair\n"},
      {{"repair", "--run-dir", run, "--wait", "86400"}, 0, "nothing to repair\n"},
      {{"feed", "--once", "--run-dir", run, "--server", closed, "--pace-ms", "0"},
       1,
       "entry pause: 0 ms (flag)\n"},
      {{"feed", "--once", "--run-dir", run, "--server", closed, "--pace-ms", "10000"},
       1,
       "entry pause: 10000 ms (flag)\n"},
      // The host check fails in an empty folder: 1, but the flag's value is in force.
      {{"check", "--run-dir", run, "--pace-ms", "0"}, 1, "\n entry_pause_ms 0 ms flag"},
      {{"check", "--run-dir", run, "--pace-ms", "10000"}, 1, "\n entry_pause_ms 10000 ms flag"},
      {{"blocklist", shortest, "--code-length", "1"}, 0, "entries: 1 of 249 bytes (code length 1, given)\n"},
      {{"blocklist", longest, "--code-length", "4096"},
       0,
       "entries: 1 of 4344 bytes (code length 4096, given)\n"},
  };
  for (const auto& c : cases) {
    std::string shown = "zuraded";
    for (const std::string& a : c.args) shown += " '" + a + "'";
    SCOPED_TRACE(shown);
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Squeezing the spaces keeps the expected text free of column widths. Line breaks stay, so the
    // "\n " before entry_pause_ms ties the match to the start of its row.
    EXPECT_NE(squeeze_spaces(r.out).find(c.shown), std::string::npos) << r.out;
  }
}

TEST(InspectionUsage, HelpExitsZeroWithTheCommandsUsage) {
  for (const char* command : {"daystat", "blocklist", "check", "repair"}) {
    SCOPED_TRACE(command);
    // No FILE is given, which for daystat and blocklist is bad usage with status 2 when --help is
    // absent. The help therefore has to be answered before the required arguments are looked for.
    const CliRun r = run_cli({command, "--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 tries the start of the text and nowhere else, so the usage line must
    // come first on stdout. The space after the command's name keeps a longer name from matching.
    EXPECT_EQ(r.out.rfind("usage: " + std::string(program_name()) + " " + command + " ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << r.out;
  }
}

}  // namespace
