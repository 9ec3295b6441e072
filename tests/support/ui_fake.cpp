// The recording fake of the user-interface port.
#include "support/ui_fake.hpp"

namespace {
// Stands in for the user interface in tests. fake_ui_reset registers k_fake_port, through whose
// functions calls to the port are answered from g_ui or recorded in it; tests preset the answers
// and read the record with fake_ui_state. This mutex guards g_ui and both hooks, so that the port
// and the test may use them from different threads. A test has to call fake_ui_reset first, which
// also clears what an earlier test left.
std::mutex g_mutex;
FakeUi g_ui;
void (*g_balloon_hook)() = nullptr;
void (*g_period_hook)(std::int32_t) = nullptr;
// Declared ahead because fake_ui_reset takes its address, while its initializer needs the
// functions defined further down. Without extern this would be a definition and need its value
// here.
extern const UiPort k_fake_port;
}  // namespace

void fake_ui_reset() {
  ui_register(&k_fake_port);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ui = FakeUi{};
  g_balloon_hook = nullptr;
  g_period_hook = nullptr;
}

FakeUi fake_ui_state() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The copy is made under the lock, so a test can go through it while other threads keep
  // recording; later calls do not show in it.
  return g_ui;
}

void fake_ui_set_checked(MenuItem item, bool checked) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Unlike menu_item_set_checked, this works without a window and adds nothing to
  // calls_without_window.
  g_ui.checked[static_cast<int>(item)] = checked;
}

void fake_ui_set_window_exists(bool exists) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ui.window_exists = exists;
}

void fake_ui_set_balloon_hook(void (*hook)()) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_balloon_hook = hook;
}

void fake_ui_set_period_hook(void (*hook)(std::int32_t)) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_period_hook = hook;
}

void fake_ui_set_pointer(MousePosition p) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ui.pointer = p;
}

namespace {

void tray_icon_set(bool with_icon, const Text& tooltip) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_ui.window_exists) {
    ++g_ui.calls_without_window;
    return;
  }
  g_ui.icon_present = with_icon;
  // Keeps the first 62 chars at most: a text of 70 loses its last 8. Removing the icon empties the
  // tooltip, and that empty text is recorded below as an entry too.
  g_ui.tooltip = with_icon ? tooltip.substr(0, 62) : Text{};
  g_ui.tooltips.push_back(g_ui.tooltip);
}

void tray_menu_popup() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_ui.popup_calls;
}

int menu_item_checked(MenuItem item) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_ui.checked[static_cast<int>(item)] ? 1 : 0;
}

void menu_item_set_checked(MenuItem item, bool checked) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_ui.window_exists) {
    ++g_ui.calls_without_window;
    return;
  }
  g_ui.checked[static_cast<int>(item)] = checked;
}

void window_hide() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_ui.hide_calls;
}

void window_destroy() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_ui.destroy_calls;
  // The icon and the timer period go with the window, while menu checks and recorded calls stay.
  // Later calls that need a window are only counted.
  g_ui.window_exists = false;
  g_ui.icon_present = false;
  g_ui.period = 0;
}

bool window_alive() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_ui.window_exists;
}

void timer_set_period(std::int32_t period_ms) {
  void (*hook)(std::int32_t) = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ui.window_exists) {
      ++g_ui.calls_without_window;
      return;
    }
    // A negative period counts as 0: for -5 the state, the record and the hook all get 0.
    if (period_ms < 0) period_ms = 0;
    g_ui.period = period_ms;
    g_ui.periods.push_back(period_ms);
    hook = g_period_hook;
  }
  // Called with the lock released, because a hook may itself call fake_ui_state or the port;
  // locking the non-recursive g_mutex again on the same thread could deadlock.
  if (hook != nullptr) hook(period_ms);
}

std::int32_t timer_get_period() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_ui.period;
}

bool balloon_tip_show(std::int32_t x, std::int32_t y, const Text& text, int icon_index, bool auto_close) {
  void (*hook)() = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ui.window_exists) {
      ++g_ui.calls_without_window;
      return false;
    }
    g_ui.balloons.push_back({x, y, text, icon_index, auto_close});
    hook = g_balloon_hook;
  }
  // The balloon is already recorded, so the hook can find it in fake_ui_state. Without a window
  // the function has returned before this point.
  if (hook != nullptr) hook();
  return true;
}

MousePosition mouse_position() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_ui.pointer;
}

// Designated initializers have to follow the order in which UiPort declares its members, so a new
// entry goes in at the matching place.
const UiPort k_fake_port = {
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
};

}  // namespace
