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
// How the texts are kept while the lines are read.
enum class TextRoom {
  slots,  // each a slot of the longest size (what memory() counts on)
  sized,  // the lines read once more first for the lengths (when there are many codes), so
          // that each text takes only the room it needs
  grown,  // grown in pieces while the lines are read once, then put one after another
};

class ConceptTexts {
 public:
  // codes: distinct and none empty; they and the lines' texts must outlive the call only.
  // Grown, the texts and the automaton's nodes take at most grown_within bytes: where they
  // would need more, the reading stops (or does not begin) and whole() is false (the texts
  // are not to be used).
  ConceptTexts(const std::vector<std::string_view>& codes, ConceptLines& lines,
               std::size_t direct_from = SIZE_MAX, TextRoom room = TextRoom::slots,
               std::size_t grown_within = SIZE_MAX);
  bool whole() const { return whole_; }
  std::string_view text(std::size_t code) const { return {texts_.data() + start_of(code), lengths_[code]}; }

  // What working out the texts of `codes` codes takes at most, automaton_bytes of them in
  // the automaton, in slots: what a caller plans its rounds by.
  static std::size_t memory(std::size_t codes, std::size_t automaton_bytes);
  // The same with the texts grown, without the automaton and the texts themselves (the
  // caller gives them the rest of what it can spend).
  static std::size_t grown_memory(std::size_t codes);

 private:
  // A piece of a text being read: its bytes and the next piece of the same text.
  struct Piece {
    std::uint32_t next;
    std::uint8_t used;
    char bytes[27];
  };
  static constexpr std::uint32_t k_no_piece = UINT32_MAX;
  // Sized: slots of k_concept_text_kept bytes for codes of at most this much in all.
  static constexpr std::size_t k_slots_at_most = 256 * 1024;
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
  bool filling_ = true;  // else (sized) the lines are read for the lengths only
  // Grown: the texts in pieces while the lines are read, each code's first and last piece.
  bool grown_ = false;
  bool whole_ = true;
  std::size_t grown_within_ = SIZE_MAX;
  std::vector<std::uint32_t> first_, last_;
  std::vector<std::unique_ptr<Piece[]>> blocks_;
  std::uint32_t pieces_ = 0;     // pieces taken
  std::size_t text_bytes_ = 0;  // what the texts hold, all together
};

// The concept text of each of codes (none empty, duplicates allowed) from lines.
TextArray concept_texts(const TextArray& codes, const TextArray& lines, std::size_t direct_from = SIZE_MAX,
                        TextRoom room = TextRoom::grown);
