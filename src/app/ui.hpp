// The user-interface port: the operations that the logic calls on the tray window and its
// parts. An adapter fills a table of them and registers it at start-up: the plug-in its real
// tray window, the tests a recording fake. Until one is
// registered (and in programs that register none) every operation does nothing and every
// query gives 0, false or (0, 0).
#pragma once

#include <cstdint>

#include "base/text.hpp"

enum class MenuItem { feed = 1, update = 2, exit = 3 };

struct MousePosition {
  std::int32_t x = 0, y = 0;
};

struct UiPort {
  void (*tray_icon_set)(bool with_icon, const Text& tooltip) = nullptr;
  void (*tray_menu_popup)() = nullptr;
  int (*menu_item_checked)(MenuItem item) = nullptr;
  void (*menu_item_set_checked)(MenuItem item, bool checked) = nullptr;
  void (*window_hide)() = nullptr;
  void (*window_destroy)() = nullptr;
  bool (*window_alive)() = nullptr;
  void (*timer_set_period)(std::int32_t period_ms) = nullptr;
  std::int32_t (*timer_get_period)() = nullptr;
  bool (*balloon_tip_show)(std::int32_t x, std::int32_t y, const Text& text, int icon_index,
                           bool auto_close) = nullptr;
  MousePosition (*mouse_position)() = nullptr;
};

// Registers the adapter's table (which must outlive its use), before any other thread calls
// through the port; nullptr unregisters. A null entry does nothing.
void ui_register(const UiPort* port);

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
// The pointer's position on the screen; (0, 0) where there is none.
MousePosition mouse_position();
