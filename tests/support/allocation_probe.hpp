// The allocations of a test program, seen through its own operator new and delete (linked into
// that program only): how many bytes are held, and a way to stop one allocation in its tracks,
// so that a thread can be kept inside an operation while the test does something else.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes allocated through operator new and not yet given back.
std::int64_t live_heap_bytes();

// The blocks that the calling thread allocates from now on (not those of other threads, such
// as a loopback server's): heap_watch_peak gives the most bytes they held at once, until
// heap_watch_stop.
void heap_watch_this_thread();
std::int64_t heap_watch_peak();
void heap_watch_stop();

// The next allocation of at least min_bytes, on any thread, waits until
// release_blocked_allocation (or until 30 s have passed, so that a test that goes wrong ends).
void block_next_allocation(std::size_t min_bytes);
// Waits until an allocation is held by block_next_allocation; false after 30 s without one.
bool wait_for_blocked_allocation();
void release_blocked_allocation();
