// Fault points: the places where a test build makes a step fail as if memory had run out,
// to show that the failure stays contained where it is caught. The library's own binaries
// get fault_none.cpp, in which a fault point does nothing; the unit tests and the plug-in's
// test variant link an injector in its place (tests/support/fault_injector.cpp).
#pragma once

enum class FaultPoint {
  list_text,           // fetch cycle: a downloaded ranking list becomes a text
  body_piece,          // request worker, download: a piece of the response body is taken in
  catalogue_text,      // catalogue update: a downloaded catalogue or list becomes a text
  cycle_thread_start,  // scheduler: a tick starts the fetch-cycle thread
  menu_command,        // tray window: a menu command's handler starts
  catalogue_list,      // catalogue update: one of the five lists starts to be built
};

// Nothing in the library's own binaries; may throw std::bad_alloc in a test build.
void fault_point(FaultPoint point);
