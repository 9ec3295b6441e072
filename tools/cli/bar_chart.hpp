// A horizontal bar chart for the terminal: one line per value, its label at the left, a bar
// growing left (negative) or right (positive) from a common zero axis, the value at the end.
// Drawn in two passes over the values, so that nothing but the extremes is kept: add() every
// value, then line() for each.
#pragma once

#include <cstddef>
#include <string>

enum class BarChartStyle { unicode, ascii };

// Bars share one scale: the largest positive value and the largest negative one together
// fill `width` cells. Unicode bars are drawn in half cells (block characters, a box-drawing
// axis), ASCII bars in whole cells of '#' with '|' as the axis.
class BarChart {
 public:
  explicit BarChart(BarChartStyle style, int width = 50) : style_(style), width_(width < 2 ? 2 : width) {}
  // The first pass: every value that will be drawn.
  void add(long long value);
  // What one character cell of a bar stands for (at least 1).
  long long cell() const;
  // The second pass: the line of one value, ending in "\n".
  std::string line(const std::string& label, long long value) const;

 private:
  BarChartStyle style_;
  int width_;
  unsigned long long most_positive_ = 0;
  unsigned long long most_negative_ = 0;
  std::size_t value_width_ = 1;
};
