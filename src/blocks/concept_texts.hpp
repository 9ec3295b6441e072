// The concept texts of the industry codes: for each code, the names of the concept lines
// that contain it, worked out for many codes in one pass over the concept lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
// The codes are read through one automaton, over each line once, so that
// the time grows with the size of the codes and lines and the number of codes, whatever
// their lengths, the number of their lengths or the lines'. A code of direct_from bytes or
// more (at least 2) is left out of the automaton and looked for line by line in constant
// memory instead: the automaton takes some 20 bytes for every byte of its codes, and the
// caller sets direct_from where one code alone would take more than it can spend.
class ConceptTexts {
 public:
  // codes: distinct and none empty; they and the lines' texts must outlive the call only.
  // snug_within 0: every text has a slot of the longest size (what memory() counts on).
  // Else the texts take only the room they need, grown in pieces while the lines are read
  // once and then put one after another, all of it within snug_within bytes: where they
  // would need more, the reading stops and whole() is false (the texts are not to be used).
  ConceptTexts(const std::vector<std::string_view>& codes, ConceptLines& lines,
               std::size_t direct_from = SIZE_MAX, std::size_t snug_within = 0);
  bool whole() const { return whole_; }
  std::string_view text(std::size_t code) const { return {texts_.data() + start_of(code), lengths_[code]}; }

  // What working out the texts of `codes` codes takes at most, automaton_bytes of them in
  // the automaton, in slots: what a caller plans its rounds by.
  static std::size_t memory(std::size_t codes, std::size_t automaton_bytes);
  // The same, snug, without the texts themselves (the caller gives them the rest of what it
  // can spend).
  static std::size_t snug_memory(std::size_t codes, std::size_t automaton_bytes);

 private:
  // A piece of a text being read: its bytes and the next piece of the same text.
  struct Piece {
    std::uint32_t next;
    std::uint8_t used;
    char bytes[27];
  };
  static constexpr std::uint32_t k_no_piece = UINT32_MAX;
  static constexpr std::size_t k_block_pieces = 2048;  // pieces are taken 64 KiB at a time
  struct Split {
    std::vector<std::string_view> in_automaton;
    std::vector<std::uint32_t> id_of;  // the code of each of the automaton's codes
    std::vector<std::uint32_t> direct;
  };
  void read_lines(const std::vector<std::string_view>& codes, const Split& split, ConceptLines& lines);
  void add_name(std::size_t code, std::string_view name);
  void append_to_pieces(std::size_t code, std::string_view bytes);
  Piece& piece(std::uint32_t n) { return blocks_[n / k_block_pieces][n % k_block_pieces]; }
  void put_together();
  std::size_t start_of(std::size_t code) const {
    return starts_.empty() ? code * k_concept_text_kept : starts_[code];
  }

  std::vector<char> texts_;
  std::vector<std::size_t> starts_;  // where each text begins; empty: slots
  std::vector<std::uint8_t> lengths_;
  // Snug: the texts in pieces while the lines are read, each code's first and last piece.
  bool snug_ = false;
  bool whole_ = true;
  std::size_t snug_within_ = 0;
  std::vector<std::uint32_t> first_, last_;
  std::vector<std::unique_ptr<Piece[]>> blocks_;
  std::uint32_t pieces_ = 0;  // pieces taken
};

// The concept text of each of codes (none empty, duplicates allowed) from lines.
// snug: the texts in pieces, with no bound; else in slots.
TextArray concept_texts(const TextArray& codes, const TextArray& lines, std::size_t direct_from = SIZE_MAX,
                        bool snug = true);
