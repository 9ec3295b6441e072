// Columns of text for the terminal, padded to a common width.
#pragma once

#include <string>
#include <vector>

// Columns of text padded to a common width; numbers are right-aligned. The last column is
// not padded. Widths count characters, East Asian wide ones as two.
struct TextTable {
  std::vector<std::string> headings;
  std::vector<bool> right_aligned;
  std::vector<std::vector<std::string>> rows;
  std::string render(const std::string& indent = "") const;

  // Rows streamed rather than held: widen() with every row first, then line() for the
  // headings and for each row.
  void widen(const std::vector<std::string>& cells);
  std::string line(const std::vector<std::string>& cells, const std::string& indent = "") const;

 private:
  std::vector<int> widths_;
};
// Display width of UTF-8 text on a terminal.
int display_width(const std::string& utf8);
