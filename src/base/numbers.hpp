// Numbers read from texts, and the conversions and rounding of the core's arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::int32_t text_to_int(std::string_view t);
float text_to_float(std::string_view t);
double text_to_number(std::string_view t);
// Truncates toward zero, modulo 2^32; NaN and infinities give 0.
std::int32_t number_to_int(double x);
// Halves away from zero, after adding 1e-12.
double round_to(double x, int places);
// 10380800 -> "10,380,800": for the command-line tool's tables and the log.
std::string group_digits(long long n);
