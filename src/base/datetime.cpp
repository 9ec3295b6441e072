// Date-times: days since 1899-12-30 00:00:00, the fraction being the time of day.
#include "base/datetime.hpp"

#include <algorithm>
#include <cmath>

#include "base/double_precision.hpp"
#include "base/numbers.hpp"

namespace {

bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int y, int m) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap_year(y) ? 29 : lengths[m - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
long long days_from_civil(long long y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The first and the last moment of the years 100 to 9999.
constexpr double k_first_moment = -657434.0;                  // 0100-01-01 00:00:00
const double k_last_moment = std::nextafter(2958466.0, 0.0);  // just before 10000-01-01

}  // namespace

double make_time(int year, int month, int day, int hour, int minute, int second) {
  year = std::clamp(year, 100, 9999);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, 31);
  day = std::min(day, month_length(year, month));
  hour = std::clamp(hour, 0, 23);
  minute = std::clamp(minute, 0, 59);
  second = std::clamp(second, 0, 59);
  const double days = static_cast<double>(days_from_civil(year, month, day)) + k_epoch_1970;
  return to_double(days + to_double((hour * 3600 + minute * 60 + second) / 86400.0));
}

double time_difference(double t1, double t2, int unit) {
  if (std::isnan(t1) || std::isnan(t2)) return 0.0;
  t1 = std::clamp(t1, k_first_moment, k_last_moment);
  t2 = std::clamp(t2, k_first_moment, k_last_moment);
  if (t1 == t2) return 0.0;
  const double d = to_double(t1 - t2);
  switch (unit) {
    case 5:
      return d;
    case 8: {
      // The small lift keeps a whole number of seconds whole despite the rounding of the
      // day fractions; it works away from zero so that earlier moments count the same way.
      constexpr double lift = 5.787037037037037e-6;
      const double seconds = to_double(d * 86400.0);
      return static_cast<double>(number_to_int(to_double(seconds < 0 ? seconds - lift : seconds + lift)));
    }
    default:
      return 0.0;
  }
}
