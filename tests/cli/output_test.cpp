// The command table's parser and the output sink: "--option=value" beside "--option value",
// the help of every command and its help words, check in the current folder, and the
// encodings of standard output (a byte order mark for the spreadsheets, GBK).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.hpp"
#include "cli/cli_run.hpp"
#include "cli/command.hpp"
#include "cli/console.hpp"
#include "support/temp_dir.hpp"

namespace {

const std::string k_bom = "\xEF\xBB\xBF";
const std::string k_bank = "\xd2\xf8\xd0\xd0";                          // 银行 in GBK
const std::string k_ping_an_bank = "\xc6\xbd\xb0\xb2\xd2\xf8\xd0\xd0";  // 平安银行

// A block list file of two entries (code, 4 zero bytes, the name in GBK padded to 244 bytes).
std::string block_list_bytes() {
  std::string bytes;
  for (const auto& [code, name] : {std::pair<std::string, std::string>{"SH600000", k_bank},
                                   std::pair<std::string, std::string>{"SZ000001", k_ping_an_bank}}) {
    bytes += code + std::string(4, '\0') + name + std::string(244 - name.size(), '\0');
  }
  return bytes;
}

// A daily statistics file of one record (day 15706, 2013-01-01).
std::string daystat_bytes() {
  std::string bytes = std::string("\xAA\x01\x89\xFF\x5A\x3D", 6) + std::string("\x5A\x3D", 2);
  return bytes + std::string(26, '\0');
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("\\list.str", block_list_bytes());
    dir_.write("\\day.DAT", daystat_bytes());
  }
  std::string list() const { return dir_.join("\\list.str"); }
  std::string day() const { return dir_.join("\\day.DAT"); }
  TempDir dir_;
};

TEST_F(CommandLine, TakesOptionEqualsValueAsTheOptionAndItsValue) {
  const struct {
    std::vector<std::string> apart;
    std::vector<std::string> joined;
  } cases[] = {
      {{"daystat", day(), "--format", "csv"}, {"daystat", day(), "--format=csv"}},
      {{"daystat", day(), "--chart", "T22"}, {"daystat", day(), "--chart=T22"}},
      {{"blocklist", list(), "--code-length", "8", "--format", "json"},
       {"blocklist", "--code-length=8", list(), "--format=json"}},
      {{"check", "--run-dir", dir_.path()}, {"check", "--run-dir=" + dir_.path()}},
      {{"repair", "--run-dir", dir_.path(), "--wait", "0", "--dry-run"},
       {"repair", "--wait=0", "--run-dir=" + dir_.path(), "--dry-run"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joined[0] + " " + c.joined.back());
    const CliRun apart = run_cli(c.apart);
    const CliRun joined = run_cli(c.joined);
    EXPECT_EQ(joined.status, apart.status) << joined.err;
    EXPECT_EQ(joined.out, apart.out);
    EXPECT_EQ(joined.err, apart.err);
    EXPECT_NE(joined.out, "");
  }
}

// Every command's help comes from its table: every option is in it, and each help word
// gives it with status 0 and nothing on stderr.
TEST_F(CommandLine, EveryCommandHasItsHelpFromTheTableUnderEachHelpWord) {
  const std::string program = program_name();
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.name);
    const CliRun help = run_cli({command.name, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: " + program + " " + command.name + " ", 0), 0u) << help.out;
    for (const Option& option : command.options) EXPECT_NE(help.out.find(option.flag), std::string::npos);
    for (const char* word : {"-h", "-?", "/?"}) {
      SCOPED_TRACE(word);
      const CliRun r = run_cli({command.name, word});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, help.out);
    }
    // A help word after the options asks for help too; one after a bad option comes too late.
    EXPECT_EQ(run_cli({command.name, "-?", "--no-such-option"}).status, 0);
    EXPECT_EQ(run_cli({command.name, "--no-such-option", "-?"}).status, 2);
  }
  const CliRun usage = run_cli({"--help"});
  EXPECT_EQ(usage.status, 0);
  for (const Command& command : commands()) {
    EXPECT_NE(usage.out.find("\n  " + std::string(command.name) + " "), std::string::npos) << command.name;
  }
  for (const char* word : {"-h", "-?", "/?", "help"}) {
    SCOPED_TRACE(word);
    const CliRun r = run_cli({word});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage.out);
  }
}

// The help names the program as the platform calls it and spells paths its way.
TEST_F(CommandLine, HelpNamesTheProgramAndItsPathsAsThePlatformDoes) {
  const std::string ini = std::string("DIR") + path_separator() + "zuraded.ini";
  for (const char* command : {"check", "feed", "blocks"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(run_cli({command, "--help"}).out.find(ini), std::string::npos);
  }
  const CliRun repair = run_cli({"repair", "--help"});
  EXPECT_NE(repair.out.find("(see " + std::string(program_name()) + " check --data)"), std::string::npos)
      << repair.out;
  const CliRun bad = run_cli({"fetch"});
  EXPECT_NE(bad.err.find("Run '" + std::string(program_name()) + " --help' for usage."), std::string::npos)
      << bad.err;
}

TEST_F(CommandLine, FlagsTakeNoValueAndValuesKeepTheirRules) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"feed", "--once=yes"}, "zuraded: feed: --once takes no value\n"},
      {{"check", "--data="}, "zuraded: check: --data takes no value\n"},
      {{"check", "--run-dir="}, "zuraded: check: --run-dir needs a directory\n"},
      {{"check", "--server="}, "zuraded: check: --server wants HOST or HOST:PORT"},
      {{"check", "--bogus=1"}, "zuraded: check: unknown option '--bogus'\n"},
      {{"daystat", "x", "--format=xml"}, "zuraded: daystat: --format wants table, csv or json, not 'xml'\n"},
      {{"daystat", "x", "--encoding", "utf-16"},
       "zuraded: daystat: --encoding wants utf-8, utf-8-bom or gbk, not 'utf-16'\n"},
      {{"blocklist", "x", "--encoding=UTF-8"},
       "zuraded: blocklist: --encoding wants utf-8, utf-8-bom or gbk, not 'UTF-8'\n"},
      {{"repair", "--wait=-0"}, "zuraded: repair: --wait wants a whole number of seconds from 0 to 86400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Without --run-dir, check looks at the current folder, as feed, blocks and repair do.
TEST_F(CommandLine, CheckWithoutRunDirChecksTheCurrentFolder) {
  dir_.make_dirs("\\data\\SH\\DAYSTAT");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(dir_.path()));
  const CliRun here = run_cli({"check"});
  const CliRun dot = run_cli({"check", "--run-dir", "."});
  std::filesystem::current_path(before);
  const CliRun named = run_cli({"check", "--run-dir", dir_.path()});
  EXPECT_EQ(here.status, 1);
  EXPECT_EQ(here.out, dot.out);
  EXPECT_EQ(here.err, "");
  // The same findings as with the folder named.
  const auto findings = [](const std::string& out) { return out.substr(out.find("\n\n")); };
  EXPECT_EQ(findings(here.out), findings(named.out));
  EXPECT_NE(here.out.find("data\\SH\\DAYSTAT    present"), std::string::npos) << here.out;
}

// What --encoding makes of standard output; the default puts a byte order mark before CSV
// only where the platform's spreadsheets want one (Windows).
TEST_F(CommandLine, EncodingGivesTheBytesOfStandardOutput) {
  const std::string bank_utf8 = "\xe9\x93\xb6\xe8\xa1\x8c";  // 银行
  const std::string csv_utf8 =
      "code,name\nSH600000," + bank_utf8 + "\nSZ000001,\xe5\xb9\xb3\xe5\xae\x89\xe9\x93\xb6\xe8\xa1\x8c\n";
  const std::string csv_gbk = "code,name\nSH600000," + k_bank + "\nSZ000001," + k_ping_an_bank + "\n";
  const std::string default_csv = csv_bom_by_default() ? k_bom + csv_utf8 : csv_utf8;
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"blocklist", list(), "--format", "csv"}, default_csv},
      {{"blocklist", list(), "--format", "csv", "--encoding", "utf-8"}, csv_utf8},
      {{"blocklist", list(), "--format", "csv", "--encoding", "utf-8-bom"}, k_bom + csv_utf8},
      {{"blocklist", list(), "--format", "csv", "--encoding", "gbk"}, csv_gbk},
      {{"daystat", day(), "--format", "csv", "--encoding", "utf-8-bom"},
       k_bom +
           "date,day,f16,f17,1000-T26,T24+T22,T22,1000-T27,T25+T23,T23\n2013-01-01,15706,0,0,0,0,0,0,0,0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // A table or JSON: a mark only when asked for, once, before the first byte.
  const CliRun table = run_cli({"blocklist", list()});
  EXPECT_EQ(table.out.find(k_bom), std::string::npos);
  const CliRun marked = run_cli({"blocklist", list(), "--encoding=utf-8-bom"});
  EXPECT_EQ(marked.out, k_bom + table.out);
  const CliRun gbk_table = run_cli({"blocklist", list(), "--encoding", "gbk"});
  EXPECT_NE(gbk_table.out.find("SH600000  " + k_bank + "\n"), std::string::npos) << gbk_table.out;
  // Nothing on standard output, no mark; the messages on stderr stay UTF-8.
  const CliRun missing =
      run_cli({"blocklist", dir_.join("\\none.str"), "--format", "csv", "--encoding", "utf-8-bom"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err, "");
  EXPECT_EQ(missing.err.find(k_bom), std::string::npos);
}

// The sink: a character without a GBK form becomes '?'; a line redrawn in place is ended
// before the next line.
TEST(Output, GbkReplacesWhatItCannotSayAndARedrawnLineEndsBeforeTheNext) {
  CapturedOutput output;
  output.set_encoding(OutputEncoding::gbk);
  output.say("\xe9\x93\xb6 \xf0\x9f\x98\x80 \xe2\x82\xac\n");  // 银, an emoji, the euro sign
  output.redraw("storing 1/2");
  output.redraw("storing 2/2");
  output.line("done");
  EXPECT_EQ(output.out_bytes, "\xd2\xf8 ? \x80\n\rstoring 1/2\rstoring 2/2\ndone\n");  // 银
  EXPECT_EQ(output.err_bytes, "");
}

// The process itself: its exit status, and a redirected CSV as a spreadsheet gets it.
TEST_F(CommandLine, TheProgramExitsWithTheStatusAndWritesTheBytesOfTheLibrary) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"fetch"}, 2},
      {{"-?"}, 0},
      {{"/?"}, 0},
      {{"--version"}, 0},
      {{"check", "--bogus"}, 2},
      {{"daystat", day(), "--format", "csv"}, 0},
      {{"blocklist", list(), "--format", "csv"}, 0},
      {{"daystat", list()}, 1},
  };
  // The process speaks the system's language; the library here is asked for the same.
  set_message_language(system_language());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
    const CliRun process = run_cli_process(c.args);
    const CliRun here = run_cli(c.args);
    EXPECT_EQ(process.status, c.status) << process.err;
    EXPECT_EQ(process.out, here.out);
    EXPECT_EQ(process.err, here.err);
  }
  EXPECT_EQ(run_cli_process({"blocklist", list(), "--format", "csv"}).out.rfind(k_bom, 0) == 0,
            csv_bom_by_default());
  set_message_language(Language::en);
}

}  // namespace
