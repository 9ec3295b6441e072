// The console in place of the tray window: the command-line tool's user-interface adapter.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "cli.hpp"
#include "tray/ui.hpp"

namespace {
std::mutex g_mutex;
std::atomic<std::int32_t> g_period{0};
bool g_checked[4] = {false, true, false, false};  // the feed is on in the console
}  // namespace

void tray_icon_set(bool with_icon, const Text& tooltip) {
  if (!with_icon) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::printf("tooltip: %s\n", gbk_to_utf8(tooltip.substr(0, 62)).c_str());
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
void store_progress(int, int, int) {}
