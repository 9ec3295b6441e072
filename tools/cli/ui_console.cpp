// The console in place of the tray window: the tooltip as a line, the store's progress as a
// bar, and the tool's own lines. The fetch cycle reports from whatever thread runs it, so
// every call takes the lock.
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "cli.hpp"

namespace {

std::mutex g_mutex;
bool g_bar_shown = false;       // a progress bar stands on the current line
int g_plain_step_printed = -1;  // plain output: the last tenth reported

bool stdout_is_terminal() {
  static const bool terminal = isatty(fileno(stdout)) != 0;
  return terminal;
}

const char* list_name(ListKind list_kind) {
  return list_kind == ListKind::block ? "block list" : "stock list";
}

// Ends a progress bar line before other output goes to the console.
void end_bar_line() {
  if (!g_bar_shown) return;
  std::fputc('\n', stdout);
  g_bar_shown = false;
}

}  // namespace

void console_tooltip(const Text& tooltip) {
  std::lock_guard<std::mutex> lock(g_mutex);
  end_bar_line();
  // The tray keeps 62 bytes of a tooltip; here whole characters only, escaped as server text.
  std::printf("tooltip: %s\n", printable_gbk(gbk_prefix(tooltip, 62)).c_str());
  std::fflush(stdout);
}

// A bar redrawn in place on a terminal; elsewhere a line at every tenth of the list, so that
// a log shows progress without one line per entry.
void console_progress(ListKind list_kind, int done, int total) {
  if (total <= 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (stdout_is_terminal()) {
    constexpr int k_width = 40;
    const int filled = static_cast<int>(static_cast<long long>(done) * k_width / total);
    char bar[k_width + 1];
    for (int i = 0; i < k_width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[k_width] = '\0';
    std::printf("\rstoring %s [%s] %d/%d", list_name(list_kind), bar, done, total);
    g_bar_shown = true;
    if (done >= total) end_bar_line();
  } else {
    const int step = static_cast<int>(static_cast<long long>(done) * 10 / total);
    if (done == 1) g_plain_step_printed = -1;
    if (step != g_plain_step_printed) {
      std::printf("storing %s: %d/%d\n", list_name(list_kind), done, total);
      g_plain_step_printed = step;
    }
  }
  std::fflush(stdout);
}

void console_waiting(ListKind list_kind, const Text& lock_path, std::int32_t wait_ms) {
  console_waiting(std::string(list_name(list_kind)), lock_path, wait_ms);
}

void console_waiting(const std::string& who, const Text& lock_path, std::int32_t wait_ms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  end_bar_line();
  const std::size_t cut = lock_path.find_last_of('\\');
  const std::string name = cut == std::string::npos ? lock_path : lock_path.substr(cut + 1);
  std::printf("%s: waiting for another writer of the run directory to finish (%s is held; at most %d s)\n",
              who.c_str(), gbk_to_utf8(name).c_str(), static_cast<int>(wait_ms / 1000));
  std::fflush(stdout);
}

void console_print(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  end_bar_line();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}
