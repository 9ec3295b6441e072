// The concept texts of the industry codes: for each code, the names of the concept lines
// that contain it, worked out for many codes in one pass over the concept lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "formats/blocklist_entry.hpp"

// As much of a concept text as its name field and the test for a cut name look at: the
// field keeps at most 244 bytes, and a text is cut when it is longer than that.
inline constexpr std::size_t k_concept_text_kept = k_block_name_width + 1;

// The concept lines, read from the first one as often as the texts need.
class ConceptLines {
 public:
  virtual ~ConceptLines() = default;
  virtual void restart() = 0;
  // The next line; false after the last one.
  virtual bool next(std::string_view& line) = 0;
  // The length of the longest line, read once however many rounds of texts ask for it.
  std::size_t longest();

 private:
  std::optional<std::size_t> longest_;
};

// The first k_concept_text_kept bytes of the concept text of each of a set of codes: for
// every line that contains the code (text_find from 1, case-sensitive, so only where a
// double-byte unit begins), in line order, the line's text before its first "=" (empty when
// it has none) and a comma.
//
// The codes are read through one automaton, over each line once (or twice, below), so that
// the time grows with the size of the codes and lines and the number of codes, whatever
// their lengths, the number of their lengths or the lines'. A code of direct_from bytes or
// more (at least 2) is left out of the automaton and looked for line by line in constant
// memory instead: the automaton takes some 20 bytes for every byte of its codes, and the
// caller sets direct_from where one code alone would take more than it can spend.
class ConceptTexts {
 public:
  // codes: distinct and none empty; they and the lines' texts must outlive the call only.
  // snug: when there are many codes, read the lines once more first for the lengths of the
  // texts, so that each takes only the room it needs; else every text has a slot of the
  // longest size (what memory() counts on).
  ConceptTexts(const std::vector<std::string_view>& codes, ConceptLines& lines,
               std::size_t direct_from = SIZE_MAX, bool snug = true);
  std::string_view text(std::size_t code) const { return {texts_.data() + start_of(code), lengths_[code]}; }

  // What working out the texts of `codes` codes takes at most, automaton_bytes of them in
  // the automaton: what a caller plans its memory by.
  static std::size_t memory(std::size_t codes, std::size_t automaton_bytes);

 private:
  // Slots of k_concept_text_kept bytes for codes of at most this much in all.
  static constexpr std::size_t k_slots_at_most = 256 * 1024;
  struct Split {
    std::vector<std::string_view> in_automaton;
    std::vector<std::uint32_t> id_of;  // the code of each of the automaton's codes
    std::vector<std::uint32_t> direct;
  };
  void read_lines(const std::vector<std::string_view>& codes, const Split& split, ConceptLines& lines);
  void add_name(std::size_t code, std::string_view name);
  std::size_t start_of(std::size_t code) const {
    return starts_.empty() ? code * k_concept_text_kept : starts_[code];
  }

  std::vector<char> texts_;
  std::vector<std::size_t> starts_;  // where each text begins; empty: slots
  std::vector<std::uint8_t> lengths_;
  bool filling_ = false;  // else the lines are read for the lengths only
};

// The concept text of each of codes (none empty, duplicates allowed) from lines.
TextArray concept_texts(const TextArray& codes, const TextArray& lines, std::size_t direct_from = SIZE_MAX,
                        bool snug = true);
