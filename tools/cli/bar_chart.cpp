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

// |v| in units of `parts` per cell, rounded to the nearest unit, without overflowing.
unsigned long long units(long long v, unsigned long long cell, unsigned long long parts) {
  const unsigned long long m = magnitude(v);
  return m / cell * parts + (m % cell * 2 * parts + cell) / (2 * cell);
}

int cells_for(unsigned long long m, unsigned long long cell) {
  return static_cast<int>((m + cell - 1) / cell);
}

// A bar of `n` units drawn in `cells` cells; `toward_left` bars are right-aligned.
std::string bar(unsigned long long n, unsigned long long parts, int cells, bool toward_left,
                BarChartStyle style) {
  const unsigned long long full = n / parts;
  const bool tip = n % parts != 0;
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

void BarChart::add(long long value) {
  unsigned long long& most = value < 0 ? most_negative_ : most_positive_;
  most = std::max(most, magnitude(value));
  value_width_ = std::max(value_width_, std::to_string(value).size());
}

long long BarChart::cell() const {
  const unsigned long long span = most_positive_ + most_negative_;
  const unsigned long long w = static_cast<unsigned long long>(width_);
  return static_cast<long long>(std::max<unsigned long long>(1, (span + w - 1) / w));
}

std::string BarChart::line(const std::string& label, long long value) const {
  const unsigned long long c = static_cast<unsigned long long>(cell());
  const unsigned long long parts = style_ == BarChartStyle::unicode ? 2 : 1;
  const unsigned long long n = units(value, c, parts);
  std::string out = label + "  ";
  out += bar(value < 0 ? n : 0, parts, cells_for(most_negative_, c), true, style_);
  out += style_ == BarChartStyle::unicode ? k_axis : "|";
  out += bar(value > 0 ? n : 0, parts, cells_for(most_positive_, c), false, style_);
  const std::string text = std::to_string(value);
  out += "  " + std::string(value_width_ - std::min(value_width_, text.size()), ' ') + text + "\n";
  return out;
}
