// The concept text of every industry code, for all codes in one pass over the concept lines.
#pragma once

#include <cstddef>

#include "base/text.hpp"
#include "formats/blocklist_entry.hpp"

// As much of a concept text as its name field and the test for a cut name look at: the
// field keeps at most 244 bytes, and a text is cut when it is longer than that.
inline constexpr std::size_t k_concept_text_kept = k_block_name_width + 1;

// For each code (none empty), the first k_concept_text_kept bytes of its concept text: for
// every line that contains the code (text_find from 1, case-sensitive, so only where a
// double-byte unit begins), in line order, the line's text before its first "=" (empty
// when it has none) and a comma. The time taken grows with the size of the codes and lines
// and the number of codes, whatever their lengths, their number of lengths or the lines'.
TextArray concept_texts(const TextArray& codes, const TextArray& lines);
