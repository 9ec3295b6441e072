// The block catalogue update: rewrites the five block list files from the catalogue server.
#pragma once

#include "base/status.hpp"
#include "base/text.hpp"
#include "formats/catalogue_markers.hpp"

// What the update is given by whoever runs it (the plug-in's update command, the
// command-line tool, a test): the run directory it writes into and the catalogue server.
struct CatalogueConfig {
  Text run_dir;  // the host terminal's directory, no trailing separator
  Text server;   // the catalogue server: host, optionally :port
};

// Every event does nothing unless a runner says otherwise; called on the update's thread.
class CatalogueEvents {
 public:
  virtual ~CatalogueEvents() = default;
  // An industry line (name=codes) of the catalogue is being taken (the plug-in shows its
  // balloon for each).
  virtual void industry_line() {}
};

// What happened to one of the five files.
struct ListOutcome {
  Text relative_path;
  bool written = false;
  int entries = 0;
  bool write_failed = false;  // built, but the file could not be replaced
  Status write_status;        // why not, as the system said it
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
// block list files under config.run_dir, telling what became of each.
CatalogueReport block_catalogue_update(const CatalogueConfig& config, CatalogueEvents& events);
