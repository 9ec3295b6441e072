// `zuraded check` on the plug-in's status file: what the plug-in last did, shown first.
#include <gtest/gtest.h>

#include <string>

#include "app/settings.hpp"
#include "app/status_file.hpp"
#include "cli/check_run.hpp"

namespace {

// "14:32" of a status time written today.
std::string clock_of(const std::string& stamp) { return stamp.substr(11, 5); }

// check tells first what the plug-in last did, from its status file, with the log off.
TEST(CheckCommand, ShowsThePluginsStatusFirst) {
  TempDir run;
  lay_out(run);
  const CliRun none = check(run);
  // The two leading line breaks pin the section heading after a blank line.
  EXPECT_NE(
      none.out.find("\n\nplug-in\n  zuraded.status is not here: the plug-in has not been started in this "
                    "folder yet"),
      std::string::npos)
      << none.out;

  HostCheckReport failed;
  // One byte short of the expected size is enough for a refusal: 10,380,800 - 1 gives the
  // 10,380,799 in the message.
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
  // A new start takes the place of the failed one, and the cycle below is then recorded on top of
  // it.
  status_file_start("1.2.3+abc", run.path(), settings_builtin(), passed);
  CycleReport cycle;
  cycle.block_download.asked = cycle.block_ranking_downloaded = cycle.usable_update_time = cycle.new_data = true;
  cycle.update_time = "2027-01-03 14:32:00";
  // The headline adds up both stores: 30 block files and 50 stock files make the 80 expected
  // below.
  cycle.block_store.entries = cycle.block_store.written = 30;
  cycle.stock_download.asked = cycle.stock_list_downloaded = cycle.stock_list_stored = true;
  cycle.stock_store.entries = cycle.stock_store.written = 50;
  // 240000 ms is 4 minutes.
  cycle.next_period_ms = 240000;
  status_file_cycle(run.path(), cycle);
  PluginStatus st;
  // The times come from the clock at the moment of writing, so the test reads them back from the
  // file instead of working them out. Without a parsed file the expectations below would have no
  // times to compare, hence the ASSERT.
  ASSERT_TRUE(status_file_parse(run.read("\\zuraded.status"), st));
  const CliRun ran = check(run);
  EXPECT_EQ(ran.status, 0) << ran.out;
  const std::size_t status_at =
      ran.out.find("plug-in\n  the plug-in last ran at " + clock_of(st.cycle) +
                   ", wrote 80 files, next fetch at " + clock_of(st.next_fetch) + "\n");
  EXPECT_NE(status_at, std::string::npos) << ran.out;
  // Position, not just presence: the plug-in's section must come before the host check.
  EXPECT_LT(status_at, ran.out.find("host check\n")) << ran.out;  // first
  EXPECT_NE(ran.out.find("    block list: update time 2027-01-03 14:32:00 is new: 30 entries, 30 written, 0 "
                         "failed\n    stock list: 50 entries, 50 written, 0 failed\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("  off ([log] file=zuraded.log"), std::string::npos) << ran.out;
}

}  // namespace
