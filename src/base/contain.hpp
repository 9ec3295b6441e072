// Containing failures where the library's code is called from code that is not C++ or not
// ours: thread entries, the window procedure, the exported entry, callbacks of C libraries.
// Nothing thrown below such a place may unwind through it into the host's process.
#pragma once

#include <new>

// Runs f; true when it returned, false when it threw (whatever it threw).
template <class F>
bool contained(F&& f) noexcept {
  try {
    f();
    return true;
  } catch (...) {
    return false;
  }
}

// Inside a catch block: what is being handled, as a short reason for a report. Allocates
// nothing.
inline const char* caught_reason() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (...) {
    return "internal error";
  }
}
