// The recording fake of the user-interface port: what the logic asked of the tray window.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/ui.hpp"
#include "base/text.hpp"

struct FakeUi {
  struct Balloon {
    std::int32_t x, y;
    Text text;
    int icon_index;
    bool auto_close;
  };
  bool icon_present = false;
  Text tooltip;
  std::vector<Text> tooltips;                      // every tooltip set, in order
  bool checked[4] = {false, false, false, false};  // by MenuItem
  bool window_exists = true;
  int hide_calls = 0;
  int popup_calls = 0;
  int destroy_calls = 0;
  std::int32_t period = 0;
  std::vector<std::int32_t> periods;  // every period set (after the clamp), in order
  std::vector<Balloon> balloons;
  int calls_without_window = 0;  // operations that changed something, asked of a gone window
  MousePosition pointer;         // what mouse_position gives
};

// Registers the fake as the user-interface port's adapter and resets it to a freshly created
// window: no icon, nothing checked, timer stopped, the pointer at (0, 0).
void fake_ui_reset();
// A copy of the current state (thread-safe).
FakeUi fake_ui_state();
// Sets the check mark without recording, as the test's own doing.
void fake_ui_set_checked(MenuItem item, bool checked);
// Makes the window look destroyed (window_alive false, operations ignored).
void fake_ui_set_window_exists(bool exists);
// Runs hook after each recorded balloon tip, outside the fake's lock, so that a test can make
// something happen "while" a handler runs (nullptr: none).
void fake_ui_set_balloon_hook(void (*hook)());
// Runs hook after each recorded timer period, outside the fake's lock, so that a test can see
// what else held at that moment (nullptr: none).
void fake_ui_set_period_hook(void (*hook)(std::int32_t period_ms));
// Where the pointer is for mouse_position.
void fake_ui_set_pointer(MousePosition p);
