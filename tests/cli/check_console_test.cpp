// `zuraded check` at the console: the waiting shown while --online waits, Ctrl-C, and the tool
// double-clicked in its own folder.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "base/messages.hpp"
#include "cli/check_run.hpp"
#include "cli/escaping.hpp"
#include "http/exchange.hpp"
#include "support/loopback_server.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
  // The same lines in both languages.
  const struct {
    Language language;
    std::string asking, waiting, asking_file;
  } cases[] = {
      {Language::en, "  asking " + silent.address() + " for the block list; waiting at most 2 s\n",
       "\r    still waiting: 1 s of at most 2 s",
       "  asking zuraded-test.invalid for full.ABK; waiting at most "},
      {Language::zh, "  正在向 " + silent.address() + " 请求板块排行；最多等 2 秒\n",
       "\r    仍在等待：已等 1 秒，最多等 2 秒", "  正在向 zuraded-test.invalid 请求 full.ABK；最多等 "},
  };
  http_set_default_timeout_s(2);
  for (const auto& c : cases) {
    set_message_language(c.language);
    CapturedOutput output;
    output.terminal = true;
    run_command_line({"check", "--online", "--run-dir", run.path(), "--server", silent.address(),
                      "--catalogue-server", "zuraded-test.invalid"},
                     output);
    const std::string& out = output.out_bytes;
    EXPECT_NE(out.find(c.asking), std::string::npos) << out;
    EXPECT_NE(out.find(c.waiting), std::string::npos) << out;
    EXPECT_NE(out.find(c.asking_file), std::string::npos) << out;
  }
  set_message_language(Language::en);
  http_set_default_timeout_s(0);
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
  // In the language in force: the user's, as Explorer starts the tool without --lang.
  const struct {
    Language language;
    const char* head;
    const char* run_dir;
    const char* result;
    const char* last;
  } cases[] = {
      {Language::en, " checks the folder it was started in; to check another folder, copy it there\n",
       "run directory  ", "result: all is well\n", "\nPress Enter to close this window.\n"},
      {Language::zh, " 检查的是它所在的文件夹。要检查别的文件夹，\n", "终端文件夹：  ", "结果：一切正常\n",
       "\n按回车键关闭这个窗口。\n"},
  };
  for (const auto& c : cases) {
    set_message_language(c.language);
    CapturedOutput output;
    g_double_click_output = &output;
    g_enter_waits = 0;
    const int status = run_double_clicked(run.path(), output, counting_wait);
    set_message_language(Language::en);
    EXPECT_EQ(status, 0) << output.out_bytes;
    EXPECT_EQ(g_enter_waits, 1);
    const std::string& out = output.out_bytes;
    EXPECT_EQ(out.find(c.head), std::string(program_name()).size()) << out;
    EXPECT_NE(out.find(c.run_dir + printable_path(run.path()) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.result), std::string::npos) << out;
    const std::string last = c.last;
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    EXPECT_EQ(g_output_before_wait, out.size());  // nothing is left to show after the wait
  }
}

}  // namespace
