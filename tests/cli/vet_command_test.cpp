// `zuraded vet`: the installer's questions, answered a line each by the plug-in's own rules.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_run.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(VetCommand, AnswersTheHostCheckAndEachValueOfTheSettings) {
  // The answers do not follow the order of the file: the case of slips has proxy before
  // entry_pause_ms in its ini and after it in the output. An empty value, such as proxy= in the
  // first case, gets no line.
  const struct {
    const char* name;
    const char* module;   // nullptr: no browser module; "" of the right size
    const char* present;  // a file of another version, or nullptr
    // Where bytes are followed by digits the literal is split, since a hex escape would take 8080
    // in as more of its own digits.
    const char* ini;      // zuraded.ini, or nullptr
    const char* out;
    int status;
  } cases[] = {
      {"all in order", "", nullptr,
       "[servers]\r\nfeed_server_address=127.0.0.1:8080\r\ncatalogue_server_address=cat.example\r\n"
       "[feed]\r\nentry_pause_ms=30\r\nproxy=\r\n",
       "host ok\nfeed_server_address ok\ncatalogue_server_address ok\nentry_pause_ms ok\n", 0},
      {"no settings file", "", nullptr, nullptr, "host ok\n", 0},
      {"no browser module", nullptr, nullptr, nullptr, "host refused browser-missing KVT_StockBrowser.dll\n", 1},
      {"a module of another size", "short", nullptr, nullptr,
       "host refused browser-size 10,380,799 10,380,800\n", 1},
      {"a file of another version", "", "\\zlib.dll", nullptr, "host refused sentinel zlib.dll\n", 1},
      {"slips of a Chinese input method and a web address", "", nullptr,
       "[servers]\r\nfeed_server_address=127.0.0.1\xa3\xba" "8080\r\n"
       "catalogue_server_address=http://cat.example\r\n[feed]\r\nproxy=proxy_1:8080\r\nentry_pause_ms=-1\r\n",
       "host ok\nfeed_server_address refused fullwidth-colon\ncatalogue_server_address refused url\n"
       "entry_pause_ms refused range\nproxy refused bad-character _\n",
       1},
      {"a port left out", "", nullptr, "[feed]\r\nproxy=10.0.0.1:\r\n", "host ok\nproxy refused no-port\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, or the zlib.dll of one would refuse the host in those after it.
    TempDir run;
    if (c.module != nullptr) {
      // The wrong size is one byte short, so the comparison has to be exact.
      run.write_sparse("\\KVT_StockBrowser.dll", std::string(c.module).empty() ? 10380800 : 10380799);
    }
    if (c.present != nullptr) run.write(c.present, "");
    if (c.ini != nullptr) run.write("\\zuraded.ini", c.ini);
    const CliRun r = run_cli({"vet", "--run-dir", run.path()});
    EXPECT_EQ(r.out, c.out);
    // A refusal is an answer and goes to stdout; status 1 marks it.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(VetCommand, AFolderThatIsNotThereIsBadUsage) {
  TempDir run;
  // Status 2 keeps a question that could not be asked apart from one answered with a refusal.
  const CliRun r = run_cli({"vet", "--run-dir", run.join("\\none")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("' does not exist"), std::string::npos) << r.err;
}

}  // namespace
