// The block catalogue update: rewrites the five block list files from the catalogue server.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/run_lock.hpp"
#include "base/status.hpp"
#include "base/text.hpp"
#include "formats/catalogue_markers.hpp"

// What the update is given by whoever runs it (the plug-in's update command, the
// command-line tool, a test): the run directory it writes into and the catalogue server.
struct CatalogueConfig {
  Text run_dir;  // the host terminal's directory, no trailing separator
  Text server;   // the catalogue server: host, optionally :port
  // How long the lists wait, all together, for another writer of the run directory to let
  // go of its lock (base/run_lock.hpp).
  std::int32_t lock_wait_ms = k_run_lock_wait_ms;
  // What working out the concept texts may take at once, in bytes; 0: three times the
  // catalogue (and 32 MiB more when all codes fit in one round), so that the update with its
  // catalogue takes at most four times the catalogue and a constant. Codes beyond it are
  // taken in several rounds.
  std::size_t work_memory = 0;
};

// Every event does nothing unless a runner says otherwise; called on the update's thread.
class CatalogueEvents {
 public:
  virtual ~CatalogueEvents() = default;
  // An industry line (name=codes) of the catalogue is being taken (the plug-in shows its
  // balloon for each).
  virtual void industry_line() {}
  // The update waits, at most wait_ms in all, for another writer of the run directory (the
  // feed, another zuraded, a repair) to let go of the lock file at lock_path before it
  // replaces relative_path; said once per update.
  virtual void waiting(const Text& /*relative_path*/, const Text& /*lock_path*/, std::int32_t /*wait_ms*/) {}
};

// What happened to one of the five files.
struct ListOutcome {
  Text relative_path;
  bool written = false;
  int entries = 0;
  bool failed = false;        // not written for a failure: the lock, memory, the disk
  bool write_failed = false;  // built, but the file could not be replaced
  Status write_status;        // why not, as the system said it
  Status lock_status;         // not ok: the run directory's lock was not had, nothing replaced
  Text reason;                // why it was not written
  Text note;                  // why a written list came out empty (a catalogue section missing)
  int skipped = 0;            // lines, empty codes and list pieces that gave no entry
  int names_cut = 0;          // names cut to the width of the name field
};
struct CatalogueReport {
  bool processed = false;  // downloaded, with a [行业] section
  ListOutcome lists[5];    // industry, concept, region, rating, theme
};

// Downloads the catalogue and the two XML lists from config.server and replaces the five
// block list files under config.run_dir, telling what became of each. Each list is written
// into its new file as it is built and replaces the old one while the update holds the run
// directory's lock; a list that fails (the lock, memory, the disk) fails alone, the others
// are still written.
CatalogueReport block_catalogue_update(const CatalogueConfig& config, CatalogueEvents& events);
