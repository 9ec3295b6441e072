// Columns of text for the terminal.
#include "table.hpp"

#include <cstdint>

#include "escaping.hpp"

namespace {

// The characters that a console gives two columns (East Asian wide and full-width): Hangul
// Jamo, the CJK radicals, punctuation, kana and ideographs, Hangul syllables, the vertical,
// compatibility and small forms of CJK punctuation, the full-width forms, the pictographs of
// the emoji, and the ideographs beyond the first plane.
bool is_wide(std::uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0xA4CF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
         (c >= 0xFE30 && c <= 0xFE6B) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int display_width(const std::string& utf8) {
  // ASCII (numbers, dates) a column a byte, without decoding.
  std::size_t i = 0;
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  int width = static_cast<int>(i);
  std::uint32_t code = 0;
  while (i < utf8.size()) {
    const std::size_t n = utf8_sequence(utf8, i, code);
    if (n == 0) {
      ++width;
      ++i;
      continue;
    }
    width += is_wide(code) ? 2 : 1;
    i += n;
  }
  return width;
}

// The first call fixes the column count from headings, so set them before it; later calls only
// raise widths, and cells beyond the headings are ignored.
void TextTable::widen(const std::vector<std::string>& cells) {
  if (widths_.empty()) {
    for (const std::string& h : headings) widths_.push_back(display_width(h));
  }
  for (std::size_t c = 0; c < cells.size() && c < widths_.size(); ++c) {
    const int w = display_width(cells[c]);
    if (w > widths_[c]) widths_[c] = w;
  }
}

std::string TextTable::line(const std::vector<std::string>& cells, const std::string& indent) const {
  std::string text = indent;
  for (std::size_t c = 0; c < cells.size() && c < widths_.size(); ++c) {
    // Needs the row to have gone through widen(): a wider cell would make pad negative, which the
    // cast to size_t turns into a huge count.
    const int pad = widths_[c] - display_width(cells[c]);
    const bool right = c < right_aligned.size() && right_aligned[c];
    const bool last = c + 1 == cells.size() || c + 1 == widths_.size();
    if (c > 0) text += "  ";
    // With width 5, "42" gets three spaces before it.
    if (right) text.append(static_cast<std::size_t>(pad), ' ');
    text += cells[c];
    if (!right && !last) text.append(static_cast<std::size_t>(pad), ' ');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "\n";
}

std::string TextTable::render(const std::string& indent) const {
  TextTable sized;
  sized.headings = headings;
  sized.right_aligned = right_aligned;
  // Sets up the columns even without rows; otherwise line() would drop the headings.
  sized.widen(headings);
  for (const auto& row : rows) sized.widen(row);
  std::string out = sized.line(headings, indent);
  for (const auto& row : rows) out += sized.line(row, indent);
  return out;
}
