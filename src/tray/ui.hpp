// The user-interface seam: the operations that the logic calls on the tray window and its
// parts. The plug-in implements them on a real tray window (ui_win32.cpp), the command-line
// tool on the console, the tests with a recording fake.
#pragma once

#include <cstdint>

#include "base/text.hpp"

enum class MenuItem { feed = 1, update = 2, exit = 3 };

// With an icon: puts the tray icon in place or replaces its icon and tooltip (at most 62
// bytes of it); without: removes it. Callable from any thread; does nothing once the
// window is gone.
void tray_icon_set(bool with_icon, const Text& tooltip);
// Pops up the visible menu items at the pointer; returns when the pop-up closes.
void tray_menu_popup();
int menu_item_checked(MenuItem item);  // 1 or 0
void menu_item_set_checked(MenuItem item, bool checked);
void window_hide();
// Queues the window's destruction; carried out when the UI thread next dispatches.
void window_destroy();
// Whether the tray window exists and no destruction of it is pending.
bool window_alive();
// Callable from any thread; a period set elsewhere takes effect on the UI thread. A negative
// period counts as 0; the period it already has changes nothing.
void timer_set_period(std::int32_t period_ms);
std::int32_t timer_get_period();
bool balloon_tip_show(std::int32_t x, std::int32_t y, const Text& text, int icon_index, bool auto_close);

// Progress of the daily statistics store, for the console's progress bar; the window and
// the fake ignore it. done counts the entries handled so far of total.
void store_progress(int list_kind, int done, int total);
// The store waits, at most wait_ms, for another writer of the run directory (the plug-in,
// another zuraded) to let go of the lock file at lock_path; said once per wait. The console
// says so; the window ignores it.
void store_waiting(int list_kind, const Text& lock_path, std::int32_t wait_ms);
