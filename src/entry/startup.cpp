// Start-up and clean-up of the library.
#include "entry/startup.hpp"

#include "base/system.hpp"

void library_startup() { set_run_directory(directory_of(main_executable_path())); }
