// The block catalogue update: rewrites the five block list files from the catalogue server.
#pragma once

#include "base/status.hpp"
#include "base/text.hpp"
#include "formats/catalogue_markers.hpp"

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

void block_catalogue_update();
// The same update, telling what became of each file.
CatalogueReport block_catalogue_update_report();
