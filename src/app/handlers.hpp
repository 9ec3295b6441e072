// Handlers of the tray window's events, on the user-interface thread. Portable: they act
// through the user-interface seam.
#pragma once

#include <cstdint>

void on_window_created();
void on_tray_notification(std::int32_t code);  // 1 left up, 2 double click, 3 right up / menu key
void on_window_deactivated();
void on_feed_toggle();
void on_update_command();
void on_exit_command();
