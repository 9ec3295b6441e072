// The block catalogue's sections, cut in their order and put together again.
#include "formats/catalogue_markers.hpp"

#include <algorithm>

namespace {

// The first two pieces of text cut at marker as text_split cuts it: what comes before the
// first marker, and what follows it up to the next one. False when the cut gives fewer.
bool first_two_pieces(std::string_view text, std::string_view marker, std::string_view& before,
                      std::string_view& after) {
  const int at = text_find(text, marker, 1, false);
  if (at <= 0) return false;
  const std::size_t from = static_cast<std::size_t>(at) - 1 + marker.size();
  const int next = text_find(text, marker, static_cast<int>(from) + 1, false);
  if (next <= 0 && from >= text.size()) return false;  // a marker at the very end leaves no piece
  const std::size_t to = next > 0 ? static_cast<std::size_t>(next) - 1 : text.size();
  before = text.substr(0, static_cast<std::size_t>(at) - 1);
  after = text.substr(from, to - from);
  return true;
}

}  // namespace

CatalogueSections catalogue_sections(std::string_view catalogue) {
  CatalogueSections s;
  std::string_view rest = catalogue;
  for (const char* marker : k_catalogue_markers) {
    std::string_view before, after;
    if (!first_two_pieces(rest, text_join({marker, k_catalogue_line_end}), before, after)) break;
    // The text before this marker line is the section of the one before.
    if (s.markers_found > 0) s.text[s.markers_found - 1] = before;
    ++s.markers_found;
    rest = after;
  }
  return s;
}

Text catalogue_text(std::string_view industries, std::string_view concepts, std::string_view regions,
                    std::string_view fourth) {
  const std::string_view sections[] = {industries, concepts, regions, fourth};
  Text out;
  for (int i = 0; i < 4; ++i) out += text_join({k_catalogue_markers[i], k_catalogue_line_end, sections[i]});
  return out;
}

CatalogueMarkers catalogue_markers(std::string_view catalogue) {
  CatalogueMarkers m;
  m.markers_found = catalogue_sections(catalogue).markers_found;
  for (int i = 0; i < 4; ++i) {
    if (i < m.markers_found) {
      m.state[i] = CatalogueMarker::found;
      continue;
    }
    const Text line = text_join({k_catalogue_markers[i], k_catalogue_line_end});
    if (text_find(catalogue, line, 1, false) <= 0) {
      m.state[i] = CatalogueMarker::absent;
    } else if (i > m.markers_found) {
      m.state[i] = CatalogueMarker::not_read;
    } else {
      const bool last =
          catalogue.size() >= line.size() && catalogue.substr(catalogue.size() - line.size()) == line;
      m.state[i] = last ? CatalogueMarker::nothing_after : CatalogueMarker::out_of_order;
    }
  }
  return m;
}

int xml_list_lines(std::string_view list, int up_to) {
  TextPieces pieces(list, k_line_marker);
  int count = 0;
  for (std::string_view piece; count <= up_to && pieces.next(piece);) ++count;
  return count > 0 ? std::min(count - 1, up_to) : 0;
}
