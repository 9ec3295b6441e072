// Daily statistics records and headers, encoded and decoded by the layout of the header's
// table.
#include "formats/daystat_record.hpp"

namespace {
constexpr int k_value_offset = 8;
}  // namespace

Bytes daystat_record_encode(const DaystatRecord& r) {
  // Written in place: no byte array per value.
  Bytes record(k_daystat_record_size, 0);
  put_u2le(&record[0], r.day);
  put_s3le(&record[2], r.field16);
  put_s3le(&record[5], r.field17);
  for (int i = 0; i < 6; ++i)
    put_s2le(&record[static_cast<std::size_t>(k_value_offset + 2 * i)], r.values[i]);
  return record;  // bytes 20 to 27 stay zero
}

DaystatRecord daystat_record_decode(const std::uint8_t* at) {
  DaystatRecord r;
  r.day = get_u2le(at);
  r.field16 = get_s3le(at + 2);
  r.field17 = get_s3le(at + 5);
  for (int i = 0; i < 6; ++i) r.values[i] = get_s2le(at + k_value_offset + 2 * i);
  return r;
}

bool daystat_record_reserved_zero(const std::uint8_t* at) {
  for (int i = k_daystat_reserved_offset; i < k_daystat_record_size; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

Bytes daystat_header(std::uint16_t day) {
  Bytes header(k_daystat_magic, k_daystat_magic + 4);
  header.resize(k_daystat_header_size);
  put_u2le(&header[4], day);
  return header;
}

DaystatLength daystat_length_kind(std::int64_t length) {
  if (length == 0) return DaystatLength::empty;
  if (length < k_daystat_header_size + k_daystat_record_size) return DaystatLength::no_record;
  return (length - k_daystat_header_size) % k_daystat_record_size == 0 ? DaystatLength::whole
                                                                       : DaystatLength::torn;
}
