/*
 * Turns the exact, case-sensitive option names into enum values, picks the encoding of standard
 * output from them, and words byte and millisecond figures. Both parsers write their result only
 * on a match.
 */
#include "output_format.hpp"

#include "base/numbers.hpp"
#include "console.hpp"

bool parse_output_format(const std::string& text, OutputFormat& out) {
  if (text == "table") {
    out = OutputFormat::table;
  } else if (text == "csv") {
    out = OutputFormat::csv;
  } else if (text == "json") {
    out = OutputFormat::json;
  } else {
    return false;
  }
  return true;
}

bool parse_output_encoding(const std::string& text, OutputEncoding& out) {
  if (text == "utf-8") {
    out = OutputEncoding::utf8;
  } else if (text == "utf-8-bom") {
    out = OutputEncoding::utf8_bom;
  } else if (text == "gbk") {
    out = OutputEncoding::gbk;
  } else {
    return false;
  }
  return true;
}

// Only exactly 1 takes the singular, so 0 gives "0 bytes".
std::string bytes_text(long long n) { return group_digits(n) + (n == 1 ? " byte" : " bytes"); }

std::string ms_text(long long ms) { return group_digits(ms) + " ms"; }

OutputEncoding output_encoding(const std::optional<std::string>& given, OutputFormat format) {
  OutputEncoding encoding = OutputEncoding::utf8;
  // An explicit "utf-8" keeps the mark off even for CSV; an unknown name falls through to the
  // default, as if none were given.
  if (given && parse_output_encoding(*given, encoding)) return encoding;
  return format == OutputFormat::csv && csv_bom_by_default() ? OutputEncoding::utf8_bom
                                                             : OutputEncoding::utf8;
}
