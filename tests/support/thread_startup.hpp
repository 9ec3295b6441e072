// Win32 test programs: the process ends only once every thread of it has started.
//
// Under Wine a thread that the process-wide kill of ExitProcess catches while the thread is
// still starting (in Wine's own set-up of the thread, before it has run any code of the
// program) takes the whole process down with a segmentation fault, after its tests have
// passed: Wine's handler of the kill signal faults in a thread not yet set up. GoogleTest starts such a thread
// itself at the first test (the watcher of its thread-local values), and a test that takes
// no time ends the process right after; tests also leave threads of their own behind. So
// every Win32 test program links support/thread_startup_win32.cpp, which waits at exit
// (std::atexit, up to 10 s) until no thread of the process is still starting.
#pragma once

// True once every thread of the process has started (run the program's thread start-up)
// within timeout_ms; false when one is still starting then, or the threads cannot be listed
// or told apart.
bool wait_for_thread_startups(unsigned timeout_ms);
