#include "output_format.hpp"

#include "base/numbers.hpp"
#include "console.hpp"

std::string bytes_text(long long n) { return group_digits(n) + (n == 1 ? " byte" : " bytes"); }

std::string ms_text(long long ms) { return group_digits(ms) + " ms"; }

OutputEncoding output_encoding(std::optional<OutputEncoding> given, OutputFormat format) {
  if (given) return *given;
  return format == OutputFormat::csv && csv_bom_by_default() ? OutputEncoding::utf8_bom
                                                             : OutputEncoding::utf8;
}
