// The block catalogue update: the catalogue's industry, concept and region sections and the
// rating and theme lists become the five block list files.
#include "blocks/catalogue.hpp"

#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/contain.hpp"
#include "base/fault.hpp"
#include "base/system.hpp"
#include "blocks/blocklist_writer.hpp"
#include "blocks/concept_texts.hpp"
#include "formats/blocklist_entry.hpp"
#include "formats/catalogue_markers.hpp"
#include "http/download.hpp"

namespace {

constexpr const char* k_crlf = k_catalogue_line_end;

enum ListIndex { k_industries = 0, k_concepts = 1, k_regions = 2, k_ratings = 3, k_themes = 4 };

// The text of a download; problem says what went wrong with it, if anything ("connection
// refused or the server unreachable", "HTTP 404").
Text download_text(const Text& server, const char* path, Text& problem) {
  ExchangeFailure failure = ExchangeFailure::none;
  int status = 0;
  Bytes body = http_download(text_join({"http://", server, path}), {&failure, &status});
  fault_point(FaultPoint::catalogue_text);
  problem = download_problem_text(failure, status);
  return bytes_to_text(body);
}

// A reason, with what went wrong with the download when something did.
Text with_problem(const Text& reason, const Text& problem) {
  return problem.empty() ? reason : text_join({reason, " (", problem, ")"});
}

// One list being built, and what became of it.
struct ListBuild {
  const Text& run_dir;
  ListOutcome& outcome;
  Bytes buffer = {};

  void add(const Text& code, const Bytes& name_field) {
    if (block_list_append(buffer, code, name_field)) {
      ++outcome.entries;
    } else {
      ++outcome.skipped;
    }
  }
  Bytes field(const Text& name) {
    if (text_length(name) > k_block_name_width) ++outcome.names_cut;
    return block_name_field(name);
  }
  void write() {
    outcome.written = block_list_write(run_dir, outcome.relative_path, buffer, &outcome.write_status);
    if (!outcome.written) {
      outcome.write_failed = true;
      outcome.reason = "the file could not be replaced";
    }
  }
};

// Lines of the form name=code code …; codes are appended to industry_codes when given, and
// then each line is an industry line for the events.
void build_name_code_list(const TextArray& lines, ListBuild& list, TextArray* industry_codes,
                          CatalogueEvents& events) {
  const int line_count = array_size(lines);
  for (int i = 0; i < line_count; ++i) {
    const TextArray parts = text_split(lines[i], "=");
    if (array_size(parts) != 2) {
      ++list.outcome.skipped;
      continue;
    }
    if (industry_codes != nullptr) events.industry_line();
    const Bytes name_field = list.field(parts[0]);
    const TextArray codes = text_split(parts[1], " ");
    const int code_count = array_size(codes);
    for (int c = 0; c < code_count; ++c) {
      // An empty code (two spaces in a row) has no entry and no concept text.
      if (industry_codes != nullptr && !codes[c].empty()) array_append(*industry_codes, codes[c]);
      list.add(codes[c], name_field);
    }
  }
}

void build_concept_list(const TextArray& industry_codes, const TextArray& concept_lines, ListBuild& list) {
  const TextArray texts = concept_texts(industry_codes, concept_lines);
  for (std::size_t c = 0; c < industry_codes.size(); ++c) list.add(industry_codes[c], list.field(texts[c]));
}

// A rating or theme list: one entry per piece after each "<line no=".
void build_xml_list(const Text& server, const char* path, const char* what, bool theme_list,
                    ListBuild& list) {
  Text problem;
  const Text text = download_text(server, path, problem);
  TextArray pieces = text_split(text, k_line_marker);
  if (array_size(pieces) < k_min_xml_pieces) {
    const int lines = array_size(pieces) > 0 ? array_size(pieces) - 1 : 0;
    list.outcome.reason =
        text.empty() ? with_problem(text_join({"the ", what, " was not downloaded or is empty"}), problem)
                     : with_problem(text_join({"the ", what, " has ", number_to_text(lines), " lines (",
                                               k_line_marker, "), fewer than 10"}),
                                    problem);
    return;
  }
  array_remove(pieces, 1, 1);
  const int piece_count = array_size(pieces);
  for (int i = 0; i < piece_count; ++i) {
    const Text& piece = pieces[i];
    const Text code = text_between(piece, "<stk>", "</stk>");
    const Text name =
        theme_list ? text_between_last(piece, k_theme_marker, "</dat>") : text_between(piece, "_", "</dat>");
    if (code.empty() || name.empty()) {
      ++list.outcome.skipped;
      continue;
    }
    list.add(code, list.field(name));
  }
  list.write();
}

TextArray split_lines(std::string_view section) { return text_split(section, k_crlf); }

void update_lists(const CatalogueConfig& config, CatalogueEvents& events, CatalogueReport& report) {
  const char* const paths[5] = {k_list_industry, k_list_concept, k_list_region, k_list_rating, k_list_theme};
  for (int i = 0; i < 5; ++i) report.lists[i].relative_path = paths[i];

  Text problem;
  const Text catalogue = download_text(config.server, k_catalogue_path, problem);
  const CatalogueSections sections = catalogue_sections(catalogue);
  if (sections.markers_found == 0) {
    const Text reason = with_problem(
        catalogue.empty() ? Text("the catalogue was not downloaded or is empty")
                          : text_join({"the catalogue has no ", k_marker_industry, " section with text after it"}),
        problem);
    for (ListOutcome& list : report.lists) list.reason = reason;
    return;
  }
  report.processed = true;

  // A marker line missing leaves the sections from the one before it unread.
  const int found = sections.markers_found;
  if (found < 4) {
    const Text note =
        text_join({"no ", k_catalogue_markers[found], " section after ", k_catalogue_markers[found - 1]});
    for (int i = found - 1; i < k_catalogue_sections_read; ++i) report.lists[i].note = note;
  }
  TextArray industry_lines, concept_lines, region_lines;
  if (sections.read(0)) industry_lines = split_lines(sections.text[0]);
  if (sections.read(1)) concept_lines = split_lines(sections.text[1]);
  if (sections.read(2)) region_lines = split_lines(sections.text[2]);
  if (found >= 2) process_events();  // once the sections are cut

  TextArray industry_codes;
  ListBuild industries{config.run_dir, report.lists[k_industries]};
  build_name_code_list(industry_lines, industries, &industry_codes, events);
  industries.write();

  ListBuild concepts{config.run_dir, report.lists[k_concepts]};
  build_concept_list(industry_codes, concept_lines, concepts);
  concepts.write();

  ListBuild regions{config.run_dir, report.lists[k_regions]};
  build_name_code_list(region_lines, regions, nullptr, events);
  regions.write();

  ListBuild ratings{config.run_dir, report.lists[k_ratings]};
  build_xml_list(config.server, k_rating_path, "rating list", false, ratings);
  ListBuild themes{config.run_dir, report.lists[k_themes]};
  build_xml_list(config.server, k_theme_path, "theme list", true, themes);
}

}  // namespace

CatalogueReport block_catalogue_update(const CatalogueConfig& config, CatalogueEvents& events) {
  CatalogueReport report;
  try {
    update_lists(config, events, report);
  } catch (...) {
    // A step failed (memory ran out, most likely): the update ends there. The lists written
    // stay; every other one is a failed list, its file as it was.
    const char* reason = caught_reason();
    for (ListOutcome& list : report.lists) {
      if (!list.written && list.reason.empty()) contained([&] { list.reason = reason; });
    }
  }
  return report;
}
