// The block catalogue update: rewrites the five block list files from the catalogue server.
#pragma once

#include "base/text.hpp"

inline constexpr char k_catalogue_path[] = "/platform/download/ABK/full.ABK";
inline constexpr char k_rating_path[] = "/platform/fyb/ychpj/jgpjhz.xml";
inline constexpr char k_theme_path[] = "/platform/fyb/zqsc/zttz.xml";

// The text between the first start marker and the next end marker after it.
Text text_between(std::string_view text, std::string_view start, std::string_view end);

// What happened to one of the five files.
struct ListOutcome {
  Text relative_path;
  bool written = false;
  int entries = 0;
  Text reason;  // why it was not written
};
struct CatalogueReport {
  bool processed = false;  // downloaded, with a [行业] section
  ListOutcome lists[5];    // industry, concept, region, rating, theme
};

void block_catalogue_update();
CatalogueReport block_catalogue_update_report();
