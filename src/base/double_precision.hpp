// Rounding to double precision for the arithmetic of base (numbers, date-times).
#pragma once

#include <cfloat>

// The value rounded to double precision. Where the floating-point unit keeps extra bits in
// its registers (x87), every step of a calculation that must be done in double precision
// goes through this.
inline double to_double(double v) {
  if constexpr (FLT_EVAL_METHOD == 0) {
    return v;
  } else {
    volatile double stored = v;
    return stored;
  }
}
