// Date-times: days since 1899-12-30 00:00:00, the fraction being the time of day;
// 1970-01-01 is 25569.0.
#pragma once

constexpr double k_epoch_1970 = 25569.0;
double make_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// unit 5: days (fraction kept); unit 8: whole seconds, truncated; any other unit, or a NaN
// moment: 0.
double time_difference(double t1, double t2, int unit);
