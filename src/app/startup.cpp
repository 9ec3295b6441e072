// Start-up and clean-up of the library.
#include "app/startup.hpp"

#include "base/files.hpp"
#include "base/system.hpp"

void library_startup() { set_run_directory(directory_of(main_executable_path())); }

// Runs while the library is unloaded, maybe at process exit with other threads already
// stopped: it waits for nothing and starts nothing.
void library_cleanup() {
  file_close_all();
  run_directory_release();
}
