#include "bar_chart.hpp"

#include <algorithm>

namespace {

constexpr char k_full[] = "\xE2\x96\x88";        // U+2588 full block
constexpr char k_left_half[] = "\xE2\x96\x8C";   // U+258C: the tip of a bar growing right
constexpr char k_right_half[] = "\xE2\x96\x90";  // U+2590: the tip of a bar growing left
constexpr char k_axis[] = "\xE2\x94\x82";        // U+2502 box drawings light vertical

unsigned long long magnitude(long long v) {
  // Of the most negative value too.
  return v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
}

// |v| in units of `parts` per cell, rounded to the nearest unit.
unsigned long long units(long long v, long long cell, int parts) {
  const unsigned long long m = magnitude(v);
  const unsigned long long c = static_cast<unsigned long long>(cell);
  // m * parts / cell, rounded half up, without overflowing for large m.
  const unsigned long long whole = m / c, rest = m % c;
  return whole * static_cast<unsigned long long>(parts) + (rest * 2 * parts + c) / (2 * c);
}

// A bar of `n` units drawn in `cells` cells; `toward_left` bars are right-aligned.
std::string bar(unsigned long long n, int parts, int cells, bool toward_left, BarChartStyle style) {
  const unsigned long long full = n / static_cast<unsigned long long>(parts);
  const bool tip = n % static_cast<unsigned long long>(parts) != 0;
  const int used = static_cast<int>(full) + (tip ? 1 : 0);
  std::string drawn;
  if (style == BarChartStyle::ascii) {
    drawn.assign(static_cast<std::size_t>(full), '#');
  } else {
    if (toward_left && tip) drawn += k_right_half;
    for (unsigned long long i = 0; i < full; ++i) drawn += k_full;
    if (!toward_left && tip) drawn += k_left_half;
  }
  const std::string pad(static_cast<std::size_t>(std::max(0, cells - used)), ' ');
  return toward_left ? pad + drawn : drawn + pad;
}

}  // namespace

BarChart bar_chart(const std::vector<BarChartPoint>& points, BarChartStyle style, int width) {
  BarChart chart;
  if (points.empty()) return chart;
  width = std::max(width, 2);
  unsigned long long most_positive = 0, most_negative = 0;
  std::size_t value_width = 0;
  for (const BarChartPoint& p : points) {
    unsigned long long& most = p.value < 0 ? most_negative : most_positive;
    most = std::max(most, magnitude(p.value));
    value_width = std::max(value_width, std::to_string(p.value).size());
  }
  const unsigned long long span = most_positive + most_negative;
  const unsigned long long w = static_cast<unsigned long long>(width);
  chart.cell = span == 0 ? 1 : static_cast<long long>(std::max<unsigned long long>(1, (span + w - 1) / w));
  const int parts = style == BarChartStyle::unicode ? 2 : 1;
  const auto cells_for = [&](unsigned long long m) {
    const unsigned long long c = static_cast<unsigned long long>(chart.cell);
    return static_cast<int>((m + c - 1) / c);
  };
  const int left_cells = cells_for(most_negative);
  const int right_cells = cells_for(most_positive);
  const char* axis = style == BarChartStyle::unicode ? k_axis : "|";

  for (const BarChartPoint& p : points) {
    const unsigned long long n = units(p.value, chart.cell, parts);
    std::string line = p.label + "  ";
    line += bar(p.value < 0 ? n : 0, parts, left_cells, true, style);
    line += axis;
    line += bar(p.value > 0 ? n : 0, parts, right_cells, false, style);
    const std::string value = std::to_string(p.value);
    line += "  " + std::string(value_width - value.size(), ' ') + value + "\n";
    chart.lines += line;
  }
  return chart;
}
