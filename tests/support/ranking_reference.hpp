// A ranking list read the plain way, as the reference that the store's one-walk parsing is
// compared with: the list cut at "[" into texts, each entry's quotes removed and the rest cut
// at "," into texts, the record joined from one byte array per value. Slow and memory-hungry
// on purpose: every step is one base operation.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "base/numbers.hpp"
#include "base/text.hpp"
#include "formats/ranking_list.hpp"

namespace ranking_reference {

// The ranking entries: every piece after the second "[".
inline TextArray entries(const Text& list) {
  TextArray pieces = text_split(list, "[");
  if (array_size(pieces) < 3) return {};
  array_remove(pieces, 1, 2);
  return pieces;
}

inline Bytes low_bytes(double value, int n) { return bytes_left(to_bytes(number_to_int(value)), n); }

inline double tenths(const Text& field) {
  return number_to_int(round_to(static_cast<double>(text_to_float(field)), 1) * 10.0);
}

// The file (relative to the run directory) and the record of one entry; false when the
// store skips it: 30 fields or fewer, or a code that is empty or holds anything but ASCII
// letters and digits.
inline bool entry_record(const Text& piece, ListKind list_kind, const Bytes& day_number, Text& relative_path,
                         Bytes& record) {
  if (bytes_length(day_number) != 2) return false;
  const TextArray f = text_split(text_replace(piece, "\"", ""), ",");
  if (array_size(f) <= 30) return false;
  const Text& code = f[0];
  if (code.empty()) return false;
  for (const char ch : code) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return false;
  }
  Text prefixed;
  if (list_kind == ListKind::block) {
    prefixed = text_join({code == "000001" ? "SH" : code == "399001" ? "SZ" : "B$", code});
  } else {
    prefixed = text_join({text_to_int(text_left(code, 1)) <= 3 ? "SZ" : "SH", code});
  }
  relative_path =
      text_join({"\\data\\", text_left(prefixed, 2), "\\DAYSTAT\\", text_right(prefixed, 6), ".DAT"});
  const double t22 = tenths(f[21]), t23 = tenths(f[22]), t24 = tenths(f[23]);
  const double t25 = tenths(f[24]), t26 = tenths(f[25]), t27 = tenths(f[26]);
  const Bytes values[] = {
      low_bytes(text_to_int(f[15]), 3),
      low_bytes(text_to_int(f[16]), 3),
      low_bytes(1000.0 - t26, 2),
      low_bytes(t24 + t22, 2),
      low_bytes(t22, 2),
      low_bytes(1000.0 - t27, 2),
      low_bytes(t25 + t23, 2),
      low_bytes(t23, 2),
  };
  const Bytes zeros = blank_bytes(8);
  record = bytes_join({day_number, values[0], values[1], values[2], values[3], values[4], values[5],
                       values[6], values[7], zeros});
  return true;
}

}  // namespace ranking_reference
