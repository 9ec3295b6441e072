// Start-up and clean-up of the library's global state.
#pragma once

// Fixes the run directory from the main executable's path. Runs when the library is loaded.
void library_startup();
// Releases the global state: closes the files still open. Never waits for a thread.
void library_cleanup();
