// What the feed is given by whoever runs it (the plug-in's scheduler, the command-line tool,
// a test): where it writes, which server it asks and how fast it goes, and an events
// interface through which it reports and is told to stop. The feed reads no settings and
// calls no user interface of its own accord.
#pragma once

#include <cstdint>

#include "base/text.hpp"
#include "formats/ranking_list.hpp"

struct FeedConfig {
  Text run_dir;                      // the host terminal's directory, no trailing separator
  Text server;                       // the feed server: host, optionally :port
  std::int32_t entry_pause_ms = 30;  // the pause after each list entry
  Text proxy;                        // the HTTP proxy of the downloads, host:port; empty: direct
};

// Every event does nothing unless a runner says otherwise. Called on the thread that runs
// the cycle.
class FeedEvents {
 public:
  virtual ~FeedEvents() = default;
  // The block list's update time for the tooltip, once it is known (empty when the list
  // brought none).
  virtual void tooltip(const Text& /*update_time*/) {}
  // done entries of total handled so far while a list is stored.
  virtual void progress(ListKind /*list_kind*/, int /*done*/, int /*total*/) {}
  // The store waits, at most wait_ms, for another writer of the run directory (the plug-in,
  // another zuraded) to let go of the lock file at lock_path; said once per wait.
  virtual void waiting(ListKind /*list_kind*/, const Text& /*lock_path*/, std::int32_t /*wait_ms*/) {}
  // Asked between entries and before the stock list: true ends the work after the entry
  // being written (Ctrl-C in the command-line tool).
  virtual bool stop_requested() { return false; }
};
