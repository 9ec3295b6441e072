// The block catalogue server's files: where they are, and the markers the block catalogue
// update cuts them at. GBK texts are spelled as bytes (UTF-8 beside each).
//
// full.ABK: sections, each a marker line ending in CR LF, then lines name=code code ...
//   [行业] industries, [概念] concepts, [地域] regions, then [证监会行业], which ends the regions.
// jgpjhz.xml (ratings), zttz.xml (themes): pieces after each "<line no=", holding
//   <stk>code</stk> and a name up to </dat> (after "_" in the ratings, after the last 7"> in
//   the themes).
#pragma once

#include <string_view>

#include "base/text.hpp"

inline constexpr char k_catalogue_path[] = "/platform/download/ABK/full.ABK";
inline constexpr char k_rating_path[] = "/platform/fyb/ychpj/jgpjhz.xml";
inline constexpr char k_theme_path[] = "/platform/fyb/zqsc/zttz.xml";

// Section markers of the catalogue, each followed by CR LF
inline constexpr char k_marker_industry[] = "\x5b\xd0\xd0\xd2\xb5\x5d";                      // [行业]
inline constexpr char k_marker_concept[] = "\x5b\xb8\xc5\xc4\xee\x5d";                       // [概念]
inline constexpr char k_marker_region[] = "\x5b\xb5\xd8\xd3\xf2\x5d";                        // [地域]
inline constexpr char k_marker_csrc[] = "\x5b\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5\x5d";  // [证监会行业]
inline constexpr char k_catalogue_line_end[] = "\r\n";
// The markers in the order their sections stand; the first three sections are read.
inline constexpr const char* k_catalogue_markers[] = {k_marker_industry, k_marker_concept, k_marker_region,
                                                      k_marker_csrc};
inline constexpr int k_catalogue_sections_read = 3;

// The sections of a catalogue as the update takes them: the text after the first marker line
// of [行业] up to its next one is cut at the first marker line of [概念], that text's rest at
// [地域], and so on, each cut as text_split cuts (so a marker line that comes again ends the
// text taken, and a marker line needs text after it). A section is read only when every
// marker line up to the one after it was found so.
struct CatalogueSections {
  // How many of the four marker lines were found in order: 0 when the catalogue has no [行业]
  // line with text after it (the update stops), 4 when all three sections are read.
  int markers_found = 0;
  std::string_view text[k_catalogue_sections_read];  // views into the catalogue; empty when not read
  bool read(int section) const { return markers_found > section + 1; }
};
CatalogueSections catalogue_sections(std::string_view catalogue);
// The inverse: a catalogue of the given section texts (lines, each ending in CR LF), each
// after its marker line. The fourth section is not read; left empty, it leaves the regions
// unread too.
Text catalogue_text(std::string_view industries, std::string_view concepts, std::string_view regions,
                    std::string_view fourth);

// How each marker line stands, as `zuraded check` tells it: the markers found in order, then
// the first one missing (told apart when it stands elsewhere, or last with nothing after it),
// then those after it, which the update does not read even where they stand.
enum class CatalogueMarker {
  found,          // one of the first markers_found
  absent,         // no such marker line
  out_of_order,   // the first missing: its line stands, but not where the update looks
  nothing_after,  // the first missing: its line stands last, with no text after it
  not_read,       // after the first missing: its line stands, but is not read
};
struct CatalogueMarkers {
  int markers_found = 0;
  CatalogueMarker state[4] = {};  // by k_catalogue_markers
};
CatalogueMarkers catalogue_markers(std::string_view catalogue);

// The XML lists: pieces cut at each "<line no=", the one before the first marker no line.
// A line holds <stk>code</stk> and a name up to </dat>: after the first "_" in the ratings,
// after the last 7"> in the themes.
inline constexpr char k_line_marker[] = "<line no=";
inline constexpr char k_theme_marker[] = "7\">";
// The lines a list needs to be taken at all.
inline constexpr int k_xml_list_min_lines = 10;
// The lines of a list, counted no further than `up_to` (the rest is not looked at).
int xml_list_lines(std::string_view list, int up_to);
// Whether the update takes a list of this text.
inline bool xml_list_taken(std::string_view list) {
  return xml_list_lines(list, k_xml_list_min_lines) >= k_xml_list_min_lines;
}
// Each line of a list as its code and name, in order; a line without either is handed on
// with both empty (the update counts it skipped).
template <class OnLine>
void xml_list_each_line(std::string_view list, bool theme_list, OnLine&& line) {
  TextPieces pieces(list, k_line_marker);
  std::string_view piece;
  pieces.next(piece);  // what comes before the first line
  while (pieces.next(piece)) {
    const Text code = text_between(piece, "<stk>", "</stk>");
    const Text name =
        theme_list ? text_between_last(piece, k_theme_marker, "</dat>") : text_between(piece, "_", "</dat>");
    if (code.empty() || name.empty()) {
      line(Text(), Text());
    } else {
      line(code, name);
    }
  }
}
