// Handlers of the tray window's events, on the user-interface thread. Portable: they act
// through the user-interface seam.
#pragma once

#include <cstdint>

// What the tray icon reports; the numbers are the ones the handlers were specified with.
enum class TrayEvent : std::int32_t { left_up = 1, double_click = 2, right_up = 3 };  // right up or menu key

void on_window_created();
void on_tray_notification(TrayEvent event);
void on_window_deactivated();
void on_feed_toggle();
void on_update_command();
void on_exit_command();
