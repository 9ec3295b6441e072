// The console in place of the tray window: the command-line tool's adapter of the
// user-interface port. The fetch cycle calls it from whatever thread runs the cycle, so every
// call takes the lock.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "app/ui.hpp"
#include "cli.hpp"

namespace {

std::mutex g_mutex;
std::atomic<std::int32_t> g_period{0};
bool g_checked[4] = {false, true, false, false};  // the feed is on in the console
bool g_bar_shown = false;                         // a progress bar stands on the current line
int g_plain_step_printed = -1;                    // plain output: the last tenth reported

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

void tray_icon_set(bool with_icon, const Text& tooltip) {
  if (!with_icon) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  end_bar_line();
  // The tray keeps 62 bytes of a tooltip; here whole characters only, escaped as server text.
  std::printf("tooltip: %s\n", printable_gbk(gbk_prefix(tooltip, 62)).c_str());
  std::fflush(stdout);
}
void tray_menu_popup() {}
int menu_item_checked(MenuItem item) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_checked[static_cast<int>(item)] ? 1 : 0;
}
void menu_item_set_checked(MenuItem item, bool checked) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_checked[static_cast<int>(item)] = checked;
}
void window_hide() {}
void window_destroy() {}
bool window_alive() { return true; }
void timer_set_period(std::int32_t period_ms) { g_period = period_ms < 0 ? 0 : period_ms; }
std::int32_t timer_get_period() { return g_period; }
bool balloon_tip_show(std::int32_t, std::int32_t, const Text&, int, bool) { return true; }

// A bar redrawn in place on a terminal; elsewhere a line at every tenth of the list, so that
// a log shows progress without one line per entry.
void store_progress(ListKind list_kind, int done, int total) {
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

void store_waiting(ListKind list_kind, const Text& lock_path, std::int32_t wait_ms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  end_bar_line();
  const std::size_t cut = lock_path.find_last_of('\\');
  const std::string name = cut == std::string::npos ? lock_path : lock_path.substr(cut + 1);
  std::printf("%s: waiting for another writer of the run directory to finish (%s is held; at most %d s)\n",
              list_name(list_kind), gbk_to_utf8(name).c_str(), static_cast<int>(wait_ms / 1000));
  std::fflush(stdout);
}

MousePosition mouse_position() { return {}; }

constexpr UiPort k_console_port = {
    .tray_icon_set = tray_icon_set,
    .tray_menu_popup = tray_menu_popup,
    .menu_item_checked = menu_item_checked,
    .menu_item_set_checked = menu_item_set_checked,
    .window_hide = window_hide,
    .window_destroy = window_destroy,
    .window_alive = window_alive,
    .timer_set_period = timer_set_period,
    .timer_get_period = timer_get_period,
    .balloon_tip_show = balloon_tip_show,
    .mouse_position = mouse_position,
    .store_progress = store_progress,
    .store_waiting = store_waiting,
};

}  // namespace

void console_ui_register() { ui_register(&k_console_port); }

void console_print(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mutex);
  end_bar_line();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}
