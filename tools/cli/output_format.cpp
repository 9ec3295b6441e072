/*
 * Picks standard output's encoding: an explicit choice wins, even for CSV, and table and JSON
 * default to plain UTF-8.
 */
#include "output_format.hpp"

#include "console.hpp"

OutputEncoding output_encoding(std::optional<OutputEncoding> given, OutputFormat format) {
  if (given) return *given;
  return format == OutputFormat::csv && csv_bom_by_default() ? OutputEncoding::utf8_bom
                                                             : OutputEncoding::utf8;
}
