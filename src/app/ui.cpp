// The user-interface port: every operation goes to the registered adapter's table.
#include "app/ui.hpp"

#include <atomic>

namespace {

// Forwards each user-interface call to a table of functions registered at run time, so callers
// need not know which window, if any, stands behind it. Each wrapper looks its function up afresh
// through entry. With no table or a null entry, commands do nothing and queries answer 0, false or
// a default MousePosition.
std::atomic<const UiPort*> g_port{nullptr};

// The registered table's entry, or nullptr.
template <typename F>
F entry(F UiPort::*member) {
  // Acquire pairs with the release in ui_register: a thread that sees the pointer also sees the
  // table contents written before it was registered.
  const UiPort* port = g_port.load(std::memory_order_acquire);
  return port != nullptr ? port->*member : nullptr;
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use; nullptr detaches it.
void ui_register(const UiPort* port) { g_port.store(port, std::memory_order_release); }

void tray_icon_set(bool with_icon, const Text& tooltip) {
  if (auto f = entry(&UiPort::tray_icon_set)) f(with_icon, tooltip);
}
void tray_menu_popup() {
  if (auto f = entry(&UiPort::tray_menu_popup)) f();
}
int menu_item_checked(MenuItem item) {
  auto f = entry(&UiPort::menu_item_checked);
  return f != nullptr ? f(item) : 0;
}
void menu_item_set_checked(MenuItem item, bool checked) {
  if (auto f = entry(&UiPort::menu_item_set_checked)) f(item, checked);
}
void window_hide() {
  if (auto f = entry(&UiPort::window_hide)) f();
}
void window_destroy() {
  if (auto f = entry(&UiPort::window_destroy)) f();
}
bool window_alive() {
  auto f = entry(&UiPort::window_alive);
  return f != nullptr && f();
}
void timer_set_period(std::int32_t period_ms) {
  if (auto f = entry(&UiPort::timer_set_period)) f(period_ms);
}
std::int32_t timer_get_period() {
  auto f = entry(&UiPort::timer_get_period);
  return f != nullptr ? f() : 0;
}
bool balloon_tip_show(std::int32_t x, std::int32_t y, const Text& text, int icon_index, bool auto_close) {
  auto f = entry(&UiPort::balloon_tip_show);
  return f != nullptr && f(x, y, text, icon_index, auto_close);
}
MousePosition mouse_position() {
  auto f = entry(&UiPort::mouse_position);
  return f != nullptr ? f() : MousePosition{};
}
