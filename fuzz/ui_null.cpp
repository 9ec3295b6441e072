// The user-interface seam with nothing behind it, for the fuzz targets and the benchmarks:
// the logic's calls on the tray window cost nothing and record nothing.
#include <atomic>

#include "tray/ui.hpp"

namespace {
std::atomic<std::int32_t> g_period{0};
}  // namespace

void tray_icon_set(bool, const Text&) {}
void tray_menu_popup() {}
int menu_item_checked(MenuItem item) { return item == MenuItem::feed ? 1 : 0; }
void menu_item_set_checked(MenuItem, bool) {}
void window_hide() {}
void window_destroy() {}
bool window_alive() { return true; }
void timer_set_period(std::int32_t period_ms) { g_period = period_ms < 0 ? 0 : period_ms; }
std::int32_t timer_get_period() { return g_period; }
bool balloon_tip_show(std::int32_t, std::int32_t, const Text&, int, bool) { return true; }
void store_progress(int, int, int) {}
void store_waiting(int, const Text&, std::int32_t) {}
