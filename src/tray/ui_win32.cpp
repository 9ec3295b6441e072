// The tray window: the plug-in's user-interface adapter.
#include <windows.h>

#include "tray/ui.hpp"

// Each operation here has an empty body or returns a fixed 0 or false, so window_alive() reports
// no window and timer_get_period() reads 0.
void tray_icon_set(bool, const Text&) {}
void tray_menu_popup() {}
int menu_item_checked(MenuItem) { return 0; }
void menu_item_set_checked(MenuItem, bool) {}
void window_hide() {}
void window_destroy() {}
bool window_alive() { return false; }
void timer_set_period(std::int32_t) {}
std::int32_t timer_get_period() { return 0; }
bool balloon_tip_show(std::int32_t, std::int32_t, const Text&, int, bool) { return false; }
void store_progress(int, int, int) {}
