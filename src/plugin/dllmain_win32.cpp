// The plug-in's entry: DllMain and the exported StartUpgrade.
#include <windows.h>
#include <zuraded_version.h>  // written by the build (cmake/version.cmake)

#include "app/activity_log.hpp"
#include "app/host_check.hpp"
#include "app/scheduler.hpp"
#include "app/settings.hpp"
#include "app/startup.hpp"
#include "app/status_file.hpp"
#include "base/contain.hpp"
#include "base/system.hpp"
#include "plugin/tray_window.hpp"

namespace {

void start_upgrade() {
  const Text run_dir = run_directory();
  const Settings settings = settings_load(run_dir);
  const HostCheckReport host = start_logged(ZURADED_VERSION, run_dir, settings);
  if (!host.passed) {
    // A window already running keeps its status, as it keeps its tray.
    if (!tray_window_exists()) status_file_start(ZURADED_VERSION, run_dir, settings, host);
    return;
  }
  if (tray_window_exists()) {
    if (!tray_window_destroy_pending()) {
      tray_window_bring_forward();
      return;
    }
    if (!tray_window_destroy_now()) return;  // another thread's window: leave it be
  }
  status_file_start(ZURADED_VERSION, run_dir, settings, host);
  settings_set_current(settings);
  scheduler_set_cycle_routine(&scheduled_fetch_cycle);
  tray_window_create();
}

}  // namespace

// Called by the host on its user-interface thread, which becomes the window's thread. A
// start that fails (memory ran out, most likely) returns to the host like a failed host
// check, with nothing thrown into its frames.
extern "C" void __stdcall StartUpgrade(void) { contained(start_upgrade); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) contained(library_startup);
  if (reason == DLL_PROCESS_DETACH) contained(library_cleanup);
  return TRUE;
}
