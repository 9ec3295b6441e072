// Numbers read from texts, truncation to integers and rounding.
//
// The readings follow the "C" locale whatever the process locale is, and accept full-width
// digits and signs: the servers' lists and the user's files may be written either way.
#include "base/numbers.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/double_precision.hpp"
#include "base/text.hpp"

namespace {

using u8 = unsigned char;

// The ASCII form of the double-byte unit (lead, trail), or 0 when it has none.
u8 full_width_to_ascii(u8 lead, u8 trail) {
  if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) return static_cast<u8>(trail - 0x80);
  if (lead == 0xA1) {
    if (trail == 0xA1) return ' ';
    if (trail == 0xAB) return '~';
    if (trail == 0xEE || trail == 0xEF) return '*';
  }
  return 0;
}

// Reads t one unit at a time, giving full-width characters in their ASCII form. A unit with
// no ASCII form comes out as its lead byte, which no number reading accepts.
class MappedReader {
 public:
  explicit MappedReader(std::string_view t) : p_(reinterpret_cast<const u8*>(t.data())), n_(t.size()) {}

  // The next byte, or -1 at the end.
  int next() {
    if (i_ >= n_) return -1;
    const u8 c = p_[i_];
    if (c < 0x80) {
      i_ += 1;
      return c;
    }
    if (i_ + 1 >= n_) {
      i_ += 1;
      return c;
    }
    const u8 ascii = full_width_to_ascii(c, p_[i_ + 1]);
    i_ += 2;
    return ascii ? ascii : c;
  }

 private:
  const u8* p_;
  std::size_t n_;
  std::size_t i_ = 0;
};

bool is_space(int c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether c may stand somewhere in a decimal reading.
bool fits_decimal(int c) {
  return is_digit(c) || is_space(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == 'd' ||
         c == 'D';
}

// The decimal number at the start of q (plain ASCII), or 0 when there is none: white space,
// an optional sign, digits with an optional point, an optional exponent (e, E, d or D, an
// optional sign, digits). Nothing else is read: no hexadecimal, no "inf" or "nan".
// Sets `complete` to false when the reading stopped at a byte of 0x80 or more, whose
// full-width form the caller may still have to map.
double read_decimal(const char* q, std::size_t n, bool& complete) {
  complete = true;
  std::size_t i = 0;
  auto at = [&](std::size_t k) -> int { return k < n ? static_cast<u8>(q[k]) : -1; };
  auto stop = [&](std::size_t k) {
    if (at(k) >= 0x80) complete = false;
  };
  while (is_space(at(i))) ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  const std::size_t mantissa = i;
  std::size_t digits = 0;
  std::size_t int_digits = 0;         // significant digits before the point
  std::size_t zeros_after_point = 0;  // zeros after the point before the first non-zero digit
  bool seen_nonzero = false;
  while (is_digit(at(i))) {
    if (at(i) != '0') seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
    ++i;
    ++digits;
  }
  if (at(i) == '.') {
    ++i;
    while (is_digit(at(i))) {
      if (at(i) != '0') seen_nonzero = true;
      if (!seen_nonzero) ++zeros_after_point;
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    stop(i);
    return 0.0;
  }
  const std::size_t mantissa_end = i;
  std::size_t end = i;
  long long exponent = 0;
  bool exponent_is_d = false;
  if (at(i) == 'e' || at(i) == 'E' || at(i) == 'd' || at(i) == 'D') {
    exponent_is_d = at(i) == 'd' || at(i) == 'D';
    std::size_t j = i + 1;
    bool exponent_negative = false;
    if (at(j) == '+' || at(j) == '-') {
      exponent_negative = at(j) == '-';
      ++j;
    }
    if (is_digit(at(j))) {
      while (is_digit(at(j))) {
        if (exponent < 100000000) exponent = exponent * 10 + (at(j) - '0');
        ++j;
      }
      if (exponent_negative) exponent = -exponent;
      end = j;
    } else {
      exponent_is_d = false;
      stop(j);
    }
  }
  stop(end);
  if (!seen_nonzero) return negative ? -0.0 : 0.0;

  double value = 0.0;
  std::from_chars_result res{};
  if (!exponent_is_d) {
    res = std::from_chars(q + mantissa, q + end, value);
  } else {
    // The conversion knows only e and E.
    std::string span(q + mantissa, end - mantissa);
    span[mantissa_end - mantissa] = 'e';
    res = std::from_chars(span.data(), span.data() + span.size(), value);
  }
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity or zero, as the C library gives.
    // The value lies between 10^(magnitude - 1) and 10^magnitude.
    const long long magnitude =
        (int_digits > 0 ? static_cast<long long>(int_digits) : -static_cast<long long>(zeros_after_point)) +
        exponent;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// The decimal reading of t after mapping full-width characters.
double decimal_reading(std::string_view t) {
  bool complete = true;
  const double fast = read_decimal(t.data(), t.size(), complete);
  if (complete) return fast;
  // A byte of 0x80 or more stopped the reading: read again with full-width forms mapped, as
  // far as the mapped bytes may belong to a number.
  std::string mapped;
  mapped.reserve(32);
  MappedReader reader(t);
  for (int c = reader.next(); c >= 0 && fits_decimal(c); c = reader.next())
    mapped.push_back(static_cast<char>(c));
  return read_decimal(mapped.data(), mapped.size(), complete);
}

}  // namespace

std::int32_t text_to_int(std::string_view t) {
  MappedReader reader(t);
  int c = reader.next();
  while (is_space(c)) c = reader.next();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = reader.next();
  }
  std::uint32_t value = 0;  // wraps around, as 32-bit arithmetic does
  while (is_digit(c)) {
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
    c = reader.next();
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

float text_to_float(std::string_view t) {
  const double reading = decimal_reading(t);
  // From 2^128 - 2^103 on, a double rounds to no finite float.
  constexpr double float_overflow = 340282356779733661637539395458142568448.0;
  float single;
  if (std::fabs(reading) >= float_overflow) {
    single = reading > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  } else {
    single = static_cast<float>(reading);
  }
  if constexpr (FLT_EVAL_METHOD == 0) {
    return single;
  } else {
    volatile float stored = single;  // no extra bits kept in a register (x87)
    return stored;
  }
}

double text_to_number(std::string_view t) { return decimal_reading(t); }

std::int32_t number_to_int(double x) {
  // Within the range of the type the conversion itself truncates toward zero.
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<std::int32_t>(x);
  if (!std::isfinite(x)) return 0;
  constexpr double two_32 = 4294967296.0;
  double m = std::fmod(std::trunc(x), two_32);  // exact, in (-2^32, 2^32)
  if (m < 0) m += two_32;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

namespace {

// 10^k, exact for the small k that rounding uses.
double power_of_ten(int k) {
  if (k > 22) return std::pow(10.0, k);
  double p = 1.0;
  for (int i = 0; i < k; ++i) p *= 10.0;
  return p;
}

}  // namespace

double round_to(double x, int places) {
  if (x == 0) return x;
  const bool negative = x < 0;
  const double a = std::fabs(x);
  // Beyond these every finite double is already rounded, or rounds to zero.
  if (places > 308) return x;
  if (places < -308) return negative ? -0.0 : 0.0;
  const double scale = power_of_ten(places >= 0 ? places : -places);
  const double m = to_double(to_double(places >= 0 ? a * scale : a / scale) + 1e-12);
  double k = std::floor(m);
  if (m - k >= 0.5) k += 1.0;
  const double r = to_double(places >= 0 ? k / scale : k * scale);
  return negative ? -r : r;
}

std::string group_digits(long long n) {
  const bool negative = n < 0;
  // Through unsigned so that the smallest value has a magnitude too.
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}
