// Handlers of the tray window's events. They run on the user-interface thread and reach the
// window only through the user-interface seam, so the same code drives the real window, the
// console and the recording fake.
#include "app/handlers.hpp"

#include "app/activity_log.hpp"
#include "app/product_texts.hpp"
#include "app/scheduler.hpp"
#include "app/settings.hpp"
#include "app/status_file.hpp"
#include "app/ui.hpp"
#include "base/ini.hpp"
#include "base/system.hpp"
#include "base/text.hpp"
#include "blocks/catalogue.hpp"
#include "feed/cycle.hpp"

namespace {

constexpr std::int32_t k_balloon_offset_x = 20;

Text settings_path() { return text_join({run_directory(), k_settings_file}); }

void show_balloon_at_mouse(const char* text) {
  const MousePosition p = mouse_position();
  balloon_tip_show(p.x + k_balloon_offset_x, p.y, text, -1, true);
}

// The update's events in the plug-in: the "updating" balloon at the pointer for every
// industry line (there without the offset of the command's own two balloons), and the
// thread's messages dispatched while a list is built, so that the terminal's window answers.
// The exit command may run among them: then the window and its balloon tip box are gone.
class TrayCatalogueEvents : public CatalogueEvents {
 public:
  void industry_line() override {
    if (!window_alive()) return;
    const MousePosition p = mouse_position();
    balloon_tip_show(p.x, p.y, k_balloon_updating, -1, true);
  }
  void working() override { process_events(); }
};

// True while the update command runs. The update dispatches the thread's messages, and an
// update command among them (the menu opened again meanwhile) would download and build the
// lists a second time while the first update still holds its catalogue.
bool g_update_running = false;

struct UpdateRunning {
  UpdateRunning() { g_update_running = true; }
  ~UpdateRunning() { g_update_running = false; }
  UpdateRunning(const UpdateRunning&) = delete;
  UpdateRunning& operator=(const UpdateRunning&) = delete;
};

}  // namespace

void on_window_created() {
  tray_icon_set(true, k_tooltip_idle);
  window_hide();
  // Only the exact value "1" switches the feed on; a missing file or key reads as "1".
  const Text value = ini_read(settings_path(), k_settings_section, k_settings_key, "1");
  if (text_compare(value, "1") == 0) {
    menu_item_set_checked(MenuItem::feed, true);
    timer_set_period(k_start_period_ms);
  }
}

void on_tray_notification(TrayEvent event) {
  if (event == TrayEvent::right_up) tray_menu_popup();
}

void on_window_deactivated() { window_hide(); }

void on_feed_toggle() {
  if (menu_item_checked(MenuItem::feed) == 1) {
    menu_item_set_checked(MenuItem::feed, false);
    ini_write(settings_path(), k_settings_section, k_settings_key, "0");
    log_feed_switched(false);
    return;  // the next tick stops the timer
  }
  menu_item_set_checked(MenuItem::feed, true);
  ini_write(settings_path(), k_settings_section, k_settings_key, "1");
  g_last_update_stamp.store(0);  // the next cycle takes the feed's data as new
  timer_set_period(k_start_period_ms);
  log_feed_switched(true);
}

void on_update_command() {
  if (g_update_running) return;  // the running update writes the lists
  const UpdateRunning running;
  show_balloon_at_mouse(k_balloon_updating);
  TrayCatalogueEvents events;
  const Text server = settings_current().catalogue_server_address;
  log_catalogue_report(block_catalogue_update({run_directory(), server}, events), server);
  // The update dispatches messages, so the exit command may have run inside it: then the
  // window and its balloon tip box are gone.
  if (!window_alive()) return;
  show_balloon_at_mouse(k_balloon_done);
}

void on_exit_command() {
  status_file_end(run_directory());
  window_destroy();
}
