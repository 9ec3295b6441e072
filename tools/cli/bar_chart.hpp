// A horizontal bar chart for the terminal: one line per value, its label at the left, a bar
// growing left (negative) or right (positive) from a common zero axis, the value at the end.
#pragma once

#include <string>
#include <vector>

struct BarChartPoint {
  std::string label;  // printable text, all labels of one width
  long long value = 0;
};

enum class BarChartStyle { unicode, ascii };

struct BarChart {
  // The lines, each ending in "\n"; empty for no points.
  std::string lines;
  // What one character cell of a bar stands for (at least 1).
  long long cell = 1;
};

// Bars share one scale: the largest positive value and the largest negative one together
// fill `width` cells. Unicode bars are drawn in half cells (block characters, a box-drawing
// axis), ASCII bars in whole cells of '#' with '|' as the axis.
BarChart bar_chart(const std::vector<BarChartPoint>& points, BarChartStyle style, int width = 50);
