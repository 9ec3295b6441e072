// The block catalogue update: the catalogue's industry, concept and region sections and the
// rating and theme lists become the five block list files.
//
// The downloaded texts are read in place: sections, lines, codes and pieces are views into
// the body, and every entry goes to its list's new file as soon as it is made. What the
// update holds besides the body is the concept texts of the codes it is working on, and
// those are taken in rounds that fit CatalogueConfig::work_memory; so its memory follows the
// catalogue's size, however many lists a code stands in.
#include "blocks/catalogue.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/contain.hpp"
#include "base/encoding.hpp"
#include "base/fault.hpp"
#include "base/messages.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "blocks/blocklist_writer.hpp"
#include "blocks/concept_texts.hpp"
#include "formats/blocklist_entry.hpp"
#include "formats/catalogue_markers.hpp"
#include "http/download.hpp"
#include "http/url.hpp"

namespace {

constexpr const char* k_crlf = k_catalogue_line_end;
constexpr std::size_t k_work_memory_floor = 32u << 20;
constexpr std::int32_t k_lock_retry_ms = 100;
// Lines read and entries written between two working() events; long lines count by their
// bytes too, so that a few long concept lines are no long silence either.
constexpr std::uint32_t k_steps_per_working = 1024;
constexpr std::size_t k_bytes_per_working = 256u << 10;

enum ListIndex { k_industries = 0, k_concepts = 1, k_regions = 2, k_ratings = 3, k_themes = 4 };

// UTF-8 text (the words of a failed download) as GBK.
Text utf8_to_gbk_text(const std::string& utf8) {
  Text gbk;
  return utf8_to_gbk(utf8, gbk) ? gbk : utf8;
}

// A message in the language in force as GBK text, the text of the block lists' reasons (the
// values given in UTF-8).
Text gbk_message(Msg id, MessageValues values = {}) { return utf8_to_gbk_text(message(id, values)); }

// A downloaded body, taken as text where it is: its bytes before the first zero byte; and
// what went wrong with the download, if anything ("connection refused or the server
// unreachable", "HTTP 404").
struct Download {
  Bytes body;
  std::string problem;  // UTF-8
  bool cut = false;     // the body was cut short: nothing of it is used
  std::string_view text() const {
    if (body.empty()) return {};
    const char* p = reinterpret_cast<const char*>(body.data());
    const void* zero = std::memchr(p, 0, body.size());
    return {p, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : body.size()};
  }
};

Download download(const Text& server, const char* path) {
  ExchangeFailure failure = ExchangeFailure::none;
  int status = 0;
  BodyCut cut;
  Download d;
  d.body = http_download(http_url(server, path), {&failure, &status, &cut});
  fault_point(FaultPoint::catalogue_text);
  d.problem = download_problem_text(failure, status, {}, cut);
  d.cut = failure == ExchangeFailure::cut;
  // A body that grew as it came may hold up to twice its size: the rest is given back.
  if (d.body.capacity() - d.body.size() > d.body.size() / 8) d.body.shrink_to_fit();
  return d;
}

// A reason, with what went wrong with the download when something did (UTF-8 both).
std::string with_problem(const std::string& reason, const std::string& problem) {
  if (problem.empty()) return reason;
  return message(Msg::blocks_with_problem, {{"reason", reason}, {"problem", problem}});
}

// Why the downloaded text named `what` is not used, as GBK: it was cut short, so the old file
// is kept.
Text cut_reason(const char* what, const std::string& problem) {
  return gbk_message(Msg::blocks_old_file_kept,
                     {{"reason", with_problem(message(Msg::blocks_not_whole, {{"what", what}}), problem)}});
}

// The same when it did not come (or came empty); else `unfit` says what is wrong with it.
Text unused_reason(const char* what, bool empty, const std::string& problem, const std::string& unfit) {
  return utf8_to_gbk_text(
      with_problem(empty ? message(Msg::blocks_not_downloaded, {{"what", what}}) : unfit, problem));
}

// A line of the form name=codes: exactly two parts when cut at "=".
bool name_and_codes(std::string_view line, std::string_view& name, std::string_view& codes) {
  TextPieces parts(line, "=");
  std::string_view more;
  return parts.next(name) && parts.next(codes) && !parts.next(more);
}

// The codes of the name=codes lines of a section, in order, empty ones left out: the
// industry code list, walked rather than held.
class SectionCodes {
 public:
  explicit SectionCodes(std::string_view section) : lines_(section, k_crlf) {}
  bool next(std::string_view& code) {
    for (;;) {
      if (codes_ && codes_->next(code)) {
        if (code.empty()) continue;
        return true;
      }
      codes_.reset();
      std::string_view line, name, list;
      if (!lines_.next(line)) return false;
      if (name_and_codes(line, name, list)) codes_.emplace(list, " ");
    }
  }

 private:
  TextPieces lines_;
  std::optional<TextPieces> codes_;
};

// The distinct codes of one round of the concept list, numbered in the order first met.
class CodeIndex {
 public:
  // What an index of n codes takes at most.
  static std::size_t memory(std::size_t n) {
    return n * (2 * sizeof(std::string_view) + 4 * sizeof(std::uint32_t));
  }

  std::size_t size() const { return codes_.size(); }
  const std::vector<std::string_view>& codes() const { return codes_; }
  bool contains(std::string_view code) const { return slots_.empty() ? false : slots_[place(code)] != 0; }
  void add(std::string_view code) {
    if ((codes_.size() + 1) * 2 > slots_.size()) grow();
    codes_.push_back(code);
    slots_[place(code)] = static_cast<std::uint32_t>(codes_.size());
  }
  // The number of a code that was added.
  std::size_t number(std::string_view code) const { return slots_[place(code)] - 1; }

 private:
  // The slot that holds code, or the empty one where it would go.
  std::size_t place(std::string_view code) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = std::hash<std::string_view>()(code) & mask;
    while (slots_[i] != 0 && codes_[slots_[i] - 1] != code) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, 0);
    for (std::size_t n = 0; n < codes_.size(); ++n)
      slots_[place(codes_[n])] = static_cast<std::uint32_t>(n + 1);
  }

  std::vector<std::uint32_t> slots_;  // a code's number + 1; 0: empty. Never more than half full.
  std::vector<std::string_view> codes_;
};

// The run directory's writer lock, taken by each list while its new file is written and put
// in place. All the waits of one update together last at most config.lock_wait_ms; the
// thread's messages are dispatched meanwhile, so that the plug-in's update holds up no
// window of the terminal while it waits, and a terminal that closes ends the wait.
class ListLocks {
 public:
  ListLocks(const CatalogueConfig& config, CatalogueEvents& events) : config_(config), events_(events) {}

  Status take(RunLock& lock, const Text& relative_path) {
    const auto bound = static_cast<std::uint32_t>(config_.lock_wait_ms > 0 ? config_.lock_wait_ms : 0);
    const std::int32_t start = uptime_ms();
    std::uint32_t slept = 0;  // ends the wait even under a test clock that stands still
    const std::uint32_t before = waited_;
    for (;;) {
      const Status s = lock.acquire(config_.run_dir, 0);
      if (s.code != StatusCode::in_use || waited_ >= bound) return s;
      if (!said_) {
        said_ = true;
        events_.waiting(relative_path, text_join({config_.run_dir, k_run_lock_file}), config_.lock_wait_ms);
      }
      const std::uint32_t pause = bound - waited_ < k_lock_retry_ms ? bound - waited_ : k_lock_retry_ms;
      if (!wait_dispatching_ms(static_cast<std::int32_t>(pause))) {
        // The host is closing: no list waits any longer.
        waited_ = bound;
        return s;
      }
      slept += pause;
      // Unsigned difference: right across the counter's wrap.
      const std::uint32_t elapsed =
          static_cast<std::uint32_t>(uptime_ms()) - static_cast<std::uint32_t>(start);
      waited_ = before + (elapsed > slept ? elapsed : slept);
    }
  }
  std::uint32_t waited_ms() const { return waited_; }
  CatalogueEvents& events() { return events_; }

 private:
  const CatalogueConfig& config_;
  CatalogueEvents& events_;
  std::uint32_t waited_ = 0;
  bool said_ = false;
};

// One list being built into its new file, and what became of it.
class ListBuild {
 public:
  ListBuild(const CatalogueConfig& config, ListLocks& locks, ListOutcome& outcome)
      : outcome(outcome), config_(config), locks_(locks) {}

  // Takes the lock and starts the new file. False when the lock was not had (the outcome
  // says why): nothing is built. A new file that cannot be made fails the list at finish,
  // with the entries built and dropped counted.
  bool start() {
    outcome.lock_status = locks_.take(lock_, outcome.relative_path);
    if (!outcome.lock_status.ok()) {
      outcome.failed = true;
      const Text lock_name(k_run_lock_file + 1);
      outcome.reason =
          outcome.lock_status.code == StatusCode::in_use
              ? gbk_message(
                    Msg::blocks_lock_held,
                    {{"file", lock_name},
                     {"seconds", std::to_string(static_cast<std::int32_t>(locks_.waited_ms() / 1000))}})
              : gbk_message(Msg::blocks_lock_failed,
                            {{"file", lock_name}, {"error", status_text(outcome.lock_status)}});
      return false;
    }
    begun_ = writer_.begin(config_.run_dir, outcome.relative_path, &outcome.write_status);
    return true;
  }
  // A line of `bytes` read or an entry written: every k_steps_per_working of them, or
  // k_bytes_per_working of lines, the events hear that the update is working.
  void step(std::size_t bytes = 0) {
    bytes_ += bytes;
    if (++steps_ < k_steps_per_working && bytes_ < k_bytes_per_working) return;
    steps_ = 0;
    bytes_ = 0;
    locks_.events().working();
  }
  void add(std::string_view code, const Bytes& name_field) {
    step();
    if (writer_.append(code, name_field)) {
      ++outcome.entries;
    } else {
      ++outcome.skipped;
    }
  }
  Bytes field(std::string_view name) {
    if (name.size() > static_cast<std::size_t>(k_block_name_width)) ++outcome.names_cut;
    return block_name_field(Text(name));
  }
  // Puts the new file in place and lets go of the lock.
  void finish() {
    if (begun_) outcome.written = writer_.finish(&outcome.write_status);
    lock_.release();
    if (!outcome.written) {
      outcome.failed = true;
      outcome.write_failed = true;
      outcome.reason = gbk_message(Msg::blocks_not_replaced);
    }
  }
  // A step of the build failed: the new file goes, the old one stays.
  void fail(const char* reason) {
    writer_.abort();
    lock_.release();
    outcome.written = false;
    outcome.failed = true;
    if (outcome.reason.empty()) outcome.reason = reason;
  }

  ListOutcome& outcome;

 private:
  const CatalogueConfig& config_;
  ListLocks& locks_;
  RunLock lock_;  // declared before the writer: a writer dropped by a failure goes first
  BlockListWriter writer_;
  bool begun_ = false;
  std::uint32_t steps_ = 0;
  std::size_t bytes_ = 0;
};

// The concept lines: the concept section cut at CR LF, from its first line each time; each
// line read is a step of the list.
class SectionLines : public ConceptLines {
 public:
  SectionLines(std::string_view section, ListBuild& list)
      : section_(section), lines_(section, k_crlf), list_(list) {}
  void restart() override { lines_ = TextPieces(section_, k_crlf); }
  bool next(std::string_view& line) override {
    if (!lines_.next(line)) return false;
    list_.step(line.size());
    return true;
  }

 private:
  std::string_view section_;
  TextPieces lines_;
  ListBuild& list_;
};

// Builds one list: the lock and the new file, then build(list), then the replacement. A
// failure inside (memory running out, most likely) fails this list alone. The thread's
// messages are dispatched after each list that was tried, with the lock given back.
template <class Build>
void build_list(const CatalogueConfig& config, ListLocks& locks, ListOutcome& outcome, Build build) {
  ListBuild list(config, locks, outcome);
  try {
    if (!list.start()) {
      process_events();
      return;
    }
    fault_point(FaultPoint::catalogue_list);
    build(list);
    list.finish();
  } catch (...) {
    list.fail(caught_reason());
  }
  process_events();
}

// Lines of the form name=code code …; each used line is an industry line for the events
// when industries is set.
void build_name_code_list(std::string_view section, ListBuild& list, bool industries,
                          CatalogueEvents& events) {
  TextPieces lines(section, k_crlf);
  for (std::string_view line, name, list_of_codes; lines.next(line);) {
    list.step(line.size());
    if (!name_and_codes(line, name, list_of_codes)) {
      ++list.outcome.skipped;
      continue;
    }
    if (industries) events.industry_line();
    const Bytes name_field = list.field(name);
    TextPieces codes(list_of_codes, " ");
    // An empty code (two spaces in a row) gives no entry.
    for (std::string_view code; codes.next(code);) list.add(code, name_field);
  }
}

// The concept list when its codes and texts do not fit grown in one reading: the codes are
// taken in rounds whose concept texts fit in the work memory (always one code at least);
// every round reads the concept lines once more. All in one round, the texts are sized
// within `one_round` bytes; when that is not enough, the rounds are planned anew within
// `each_round` and their texts take slots of the longest size.
void build_concept_list_in_rounds(std::string_view industry_section, std::string_view concept_section,
                                  std::size_t one_round, std::size_t each_round, ListBuild& list) {
  SectionLines lines(concept_section, list);
  bool several_rounds = false;
  std::size_t work_memory = one_round;
  // A code whose automaton alone would take half of the work memory is searched for
  // directly.
  auto direct_from_for = [](std::size_t memory) {
    std::size_t from = 2;
    while (from < SIZE_MAX / 64 && ConceptTexts::memory(0, from) <= memory / 2) from *= 2;
    return from;
  };
  std::size_t direct_from = direct_from_for(work_memory);
  SectionCodes taking(industry_section), writing(industry_section);
  std::string_view code, held;  // held: the first code of the next round
  bool holding = false;
  for (;;) {
    CodeIndex index;
    std::size_t count = 0, automaton_bytes = 0;
    if (holding) {
      index.add(held);
      automaton_bytes = held.size() < direct_from ? held.size() : 0;
      count = 1;
      holding = false;
    }
    while (taking.next(code)) {
      list.step();
      if (!index.contains(code)) {
        const std::size_t more = code.size() < direct_from ? code.size() : 0;
        const std::size_t n = index.size() + 1;
        if (index.size() > 0 &&
            ConceptTexts::memory(n, automaton_bytes + more) + CodeIndex::memory(n) > work_memory) {
          held = code;
          holding = true;
          break;
        }
        index.add(code);
        automaton_bytes += more;
      }
      ++count;
    }
    if (count == 0) return;
    if (holding && !several_rounds) {
      // Not all in one round: planned again from the first code within each_round.
      several_rounds = true;
      if (each_round != work_memory) {
        work_memory = each_round;
        direct_from = direct_from_for(work_memory);
        taking = SectionCodes(industry_section);
        holding = false;
        continue;
      }
    }
    const ConceptTexts texts(index.codes(), lines, direct_from,
                             several_rounds ? TextRoom::slots : TextRoom::sized);
    for (std::size_t i = 0; i < count && writing.next(code); ++i)
      list.add(code, list.field(texts.text(index.number(code))));
    if (!holding) return;
  }
}

// The concept list: an entry for every code of the industry code list, with its concept
// text. All in one reading of the concept lines where the codes, their automaton and their
// texts grown snug fit in `each_round`, or in `one_round` where the codes are taken in one
// round anyway (their texts' slots fit in it); else as build_concept_list_in_rounds plans it.
void build_concept_list(std::string_view industry_section, std::string_view concept_section,
                        std::size_t one_round, std::size_t each_round, ListBuild& list) {
  // A code whose automaton alone would take half of the room is searched for directly.
  auto direct_from_for = [](std::size_t memory) {
    std::size_t from = 2;
    while (from < SIZE_MAX / 64 && ConceptTexts::memory(0, from) <= memory / 2) from *= 2;
    return from;
  };
  std::string_view code;
  {
    SectionLines lines(concept_section, list);
    SectionCodes taking(industry_section);
    CodeIndex index;
    const std::size_t direct_from_one_round = direct_from_for(one_round);
    std::size_t count = 0, fixed = 0, automaton_bytes = 0;
    bool fits = true;
    while (taking.next(code)) {
      list.step();
      if (!index.contains(code)) {
        const std::size_t n = index.size() + 1;
        fixed = ConceptTexts::grown_memory(n) + CodeIndex::memory(n);
        fits = fixed < one_round;
        if (!fits) break;
        index.add(code);
        if (code.size() < direct_from_one_round) automaton_bytes += code.size();
      }
      ++count;
    }
    if (fits && count == 0) return;  // no code at all
    const std::size_t n = index.size();
    const bool one_round_anyway =
        fits && ConceptTexts::memory(n, automaton_bytes) + CodeIndex::memory(n) <= one_round;
    const std::size_t room = one_round_anyway ? one_round : each_round;
    if (fits && fixed < room) {
      const ConceptTexts texts(index.codes(), lines, direct_from_for(room), TextRoom::grown, room - fixed);
      if (texts.whole()) {
        SectionCodes writing(industry_section);
        for (std::size_t i = 0; i < count && writing.next(code); ++i)
          list.add(code, list.field(texts.text(index.number(code))));
        return;
      }
    }
  }
  build_concept_list_in_rounds(industry_section, concept_section, one_round, each_round, list);
}

// A rating or theme list: one entry per line (formats/catalogue_markers.hpp). The list is
// taken only with k_xml_list_min_lines lines or more; else reason says why and nothing is
// written. A cut list is never taken.
bool xml_list_taken(std::string_view text, const std::string& problem, bool cut, Msg what, Text& reason) {
  const char* name = ::text(what);
  if (cut) {
    reason = cut_reason(name, problem);
    return false;
  }
  if (::xml_list_taken(text)) return true;
  const int lines = xml_list_lines(text, k_xml_list_min_lines);
  reason = unused_reason(name, text.empty(), problem,
                         message(Msg::blocks_few_lines, {{"what", name},
                                                         {"lines", std::to_string(lines)},
                                                         {"marker", k_line_marker},
                                                         {"min", std::to_string(k_xml_list_min_lines)}}));
  return false;
}

void build_xml_list(std::string_view text, bool theme_list, ListBuild& list) {
  xml_list_each_line(text, theme_list, [&](const Text& code, const Text& name) {
    if (code.empty()) {
      ++list.outcome.skipped;
    } else {
      list.add(code, list.field(name));
    }
  });
}

void update_xml_list(const CatalogueConfig& config, ListLocks& locks, const char* path, Msg what,
                     bool theme_list, ListOutcome& outcome) {
  try {
    const Download d = download(config.server, path);
    if (!xml_list_taken(d.text(), d.problem, d.cut, what, outcome.reason)) {
      outcome.failed = d.cut;  // a cut list is a failed download; its file is kept
      return;
    }
    build_list(config, locks, outcome, [&](ListBuild& list) { build_xml_list(d.text(), theme_list, list); });
  } catch (...) {
    outcome.failed = true;
    outcome.reason = caught_reason();
  }
}

// The three lists of the catalogue. False when the update ends here: the catalogue was not
// downloaded or has no [行业] section with text after it.
bool update_catalogue_lists(const CatalogueConfig& config, CatalogueEvents& events, ListLocks& locks,
                            CatalogueReport& report) {
  const Download catalogue = download(config.server, k_catalogue_path);
  const std::string_view text = catalogue.text();
  const CatalogueSections sections = catalogue_sections(text);
  if (sections.markers_found == 0) {
    const char* name = ::text(Msg::blocks_catalogue);
    const Text reason =
        catalogue.cut ? cut_reason(name, catalogue.problem)
                      : unused_reason(name, text.empty(), catalogue.problem,
                                      message(Msg::blocks_no_industry_section,
                                              {{"marker", gbk_to_utf8(k_marker_industry)}}));
    for (ListOutcome& list : report.lists) list.reason = reason;
    return false;
  }
  report.processed = true;

  // A marker line missing leaves the sections from the one before it unread.
  const int found = sections.markers_found;
  if (found < 4) {
    const Text note =
        gbk_message(Msg::blocks_no_section_after, {{"marker", gbk_to_utf8(k_catalogue_markers[found])},
                                                   {"before", gbk_to_utf8(k_catalogue_markers[found - 1])}});
    for (int i = found - 1; i < k_catalogue_sections_read; ++i) report.lists[i].note = note;
  }
  // Views into the catalogue; a section not read is empty.
  const std::string_view industries = sections.read(0) ? sections.text[0] : std::string_view{};
  const std::string_view concepts = sections.read(1) ? sections.text[1] : std::string_view{};
  const std::string_view regions = sections.read(2) ? sections.text[2] : std::string_view{};
  if (found >= 2) process_events();  // once the sections are cut

  // The texts of one round are snug (what memory() plans by is far more than they take); those
  // of several take what was planned, and they are planned within three times the catalogue.
  const std::size_t one_round =
      config.work_memory != 0 ? config.work_memory : 3 * text.size() + k_work_memory_floor;
  const std::size_t each_round = config.work_memory != 0 ? config.work_memory : 3 * text.size();
  build_list(config, locks, report.lists[k_industries],
             [&](ListBuild& list) { build_name_code_list(industries, list, true, events); });
  build_list(config, locks, report.lists[k_concepts],
             [&](ListBuild& list) { build_concept_list(industries, concepts, one_round, each_round, list); });
  build_list(config, locks, report.lists[k_regions],
             [&](ListBuild& list) { build_name_code_list(regions, list, false, events); });
  return true;
}

void update_lists(const CatalogueConfig& config, CatalogueEvents& events, CatalogueReport& report) {
  for (int i = 0; i < 5; ++i) report.lists[i].relative_path = k_block_list_files[i];
  ListLocks locks(config, events);

  bool go_on = true;
  try {
    go_on = update_catalogue_lists(config, events, locks, report);
  } catch (...) {
    // The catalogue itself could not be taken in (memory, most likely): its three lists
    // fail, and the XML lists are still asked for.
    const char* reason = caught_reason();
    for (int i : {k_industries, k_concepts, k_regions}) {
      ListOutcome& list = report.lists[i];
      if (list.written || list.failed) continue;
      list.failed = true;
      list.reason = reason;
    }
  }
  if (!go_on) return;
  update_xml_list(config, locks, k_rating_path, Msg::blocks_rating_list, false, report.lists[k_ratings]);
  update_xml_list(config, locks, k_theme_path, Msg::blocks_theme_list, true, report.lists[k_themes]);
}

}  // namespace

CatalogueReport block_catalogue_update(const CatalogueConfig& config, CatalogueEvents& events) {
  CatalogueReport report;
  try {
    update_lists(config, events, report);
  } catch (...) {
    const char* reason = caught_reason();
    for (ListOutcome& list : report.lists) {
      if (list.written || !list.reason.empty()) continue;
      contained([&] {
        list.failed = true;
        list.reason = reason;
      });
    }
  }
  return report;
}
