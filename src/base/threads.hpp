// Threads of the library. Every thread started here holds a reference to the library's own
// module while it runs (Win32), so that a host unloading the library cannot pull the code
// from under it; nothing ever terminates a thread. Whatever a routine throws ends its own
// thread quietly (as a routine that gave false), never the process.
#pragma once

#include <cstdint>

// Starts routine on a new detached thread; true when it was created.
bool thread_start(void (*routine)());

// A thread that a caller waits for with a time-out while dispatching its own messages.
struct WaitableThread;
WaitableThread* waitable_thread_start(bool (*routine)(std::intptr_t), std::intptr_t argument);
enum class WaitResult { ended, timed_out, message, failed };
// Waits up to ms for the thread to end; on Win32 also returns when messages arrive for the
// calling thread (QS_ALLEVENTS). A null thread gives failed; ms < 0 counts as 0.
WaitResult waitable_thread_wait(WaitableThread* t, std::int32_t ms);
// Releases the caller's hold; a thread that still runs goes on and cleans up after itself.
void waitable_thread_release(WaitableThread* t);
// Releases the hold of a std::unique_ptr.
struct WaitableThreadRelease {
  void operator()(WaitableThread* t) const { waitable_thread_release(t); }
};
