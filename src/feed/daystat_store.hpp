// The daily statistics store: turns a ranking list into 28-byte daily records in the host
// terminal's files data\<market>\DAYSTAT\<code>.DAT (the layout is in
// formats/daystat_record.hpp). TN below is entry field N as tenths: single-precision parse,
// round_to 1 place, times 10.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/run_lock.hpp"
#include "base/status.hpp"
#include "base/text.hpp"
#include "feed/feed_events.hpp"
#include "formats/daystat_record.hpp"
#include "formats/ranking_list.hpp"

// How long a store waits for another writer of the run directory (another zuraded, the
// plug-in) to finish its list: longer than the longest list takes with its pauses.
inline constexpr std::int32_t k_store_lock_wait_ms = k_run_lock_wait_ms;
// How many failures a report keeps with their reasons.
inline constexpr int k_store_failures_kept = 5;

// A file that could not be written, relative to the run directory, and why.
struct StoreFailure {
  Text relative_path;
  Status status;
};

// What one call did, for the command-line tool.
struct StoreReport {
  int entries = 0;  // pieces after the first two
  int written = 0;  // records written (new file, appended or overwritten)
  int skipped = 0;  // too few fields, a refused code, or a file left alone
  int failed = 0;   // the file could not be written
  bool interrupted = false;
  std::vector<StoreFailure> failures;  // the first k_store_failures_kept failures
  // Why the run directory's writer lock was not had (held by another writer past the wait,
  // or it cannot be made): then no entry was tried, and the list is not stored at all.
  Status lock;
  // Every entry was handled and none failed: nothing of the list is missing on disk.
  bool complete() const { return lock.ok() && !interrupted && failed == 0; }
};

// Stores into config.run_dir, pausing config.entry_pause_ms after every entry, telling
// events the progress and stopping when they ask. Any list kind other than block and stock
// does nothing; day_number: 2 bytes. Holds the run directory's writer lock while it writes
// the list (waiting for it at most k_store_lock_wait_ms, which events hear of), so that two
// writers never decide on the same file at once.
StoreReport store_daily_statistics(const Text& list, ListKind list_kind, const Bytes& day_number,
                                   const FeedConfig& config, FeedEvents& events);

// One piece of a ranking list (what follows a "[") as the store writes it, without touching
// a file: the file relative to the run directory (\data\<market>\DAYSTAT\<code>.DAT) and the
// record. False for a piece that the store skips (30 fields or fewer, a code that cannot name
// a file).
bool daystat_entry_record(std::string_view piece, ListKind list_kind, const Bytes& day_number,
                          Text& relative_path, Bytes& record);
