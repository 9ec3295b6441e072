// Reading a daily statistics file record by record.
#include "daystat_file.hpp"

#include <cstdio>

namespace {

constexpr std::size_t k_header_size = k_daystat_header_size;
constexpr std::size_t k_record_size = k_daystat_record_size;
// Records with reserved bytes set that are noted one by one; the rest are counted.
constexpr std::size_t k_reserved_notes = 10;

unsigned u8(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }
const std::uint8_t* bytes_of(std::string_view b) { return reinterpret_cast<const std::uint8_t*>(b.data()); }

std::string hex_bytes(std::string_view b, std::size_t from, std::size_t n) {
  std::string out;
  for (std::size_t i = from; i < from + n && i < b.size(); ++i) {
    char h[4];
    std::snprintf(h, sizeof h, "%s%02X", out.empty() ? "" : " ", u8(b, i));
    out += h;
  }
  return out;
}

}  // namespace

std::string daystat_date_text(unsigned days) { return day_number_text(static_cast<std::uint16_t>(days)); }

// A malformed file still opens: the result is true and the defect goes into problems_, while false
// means that the file could not be opened. The header is only peeked at, so the read position
// stays at byte 0 until start() moves it.
bool DaystatFile::open(const std::string& path, std::string& error) {
  if (!file_.open(path, error)) return false;
  const std::uint64_t size = file_.size();
  const std::string_view head = file_.peek(k_header_size);
  magic_hex_ = hex_bytes(head, 0, 4);
  // A file of one to three matching bytes must not pass, since the loop below compares only the
  // bytes that are there.
  magic_ok_ = head.size() >= 4;
  for (std::size_t i = 0; i < 4 && i < head.size(); ++i) {
    if (u8(head, i) != k_daystat_magic[i]) magic_ok_ = false;
  }
  if (size == 0) {
    problems_.push_back("the file is empty; a daily statistics file begins with a 6-byte header");
    return true;
  }
  if (!magic_ok_) problems_.push_back("the magic bytes are " + magic_hex_ + ", not AA 01 89 FF");
  // The peek can be short although the length suffices, when the read fails or the file has shrunk
  // since it was opened.
  if (size < k_header_size || head.size() < k_header_size) {
    problems_.push_back("the file holds " + std::to_string(size) + " bytes, fewer than the 6 of the header");
    return true;
  }
  header_complete_ = true;
  header_day_ = get_u2le(bytes_of(head) + k_daystat_header_day_offset);
  // A length of 100 leaves 94 bytes after the header: 3 records of 28 take 84, and trailing_ is
  // 10.
  records_ = (size - k_header_size) / k_record_size;
  trailing_ = (size - k_header_size) % k_record_size;
  if (trailing_ != 0) {
    problems_.push_back("the length " + std::to_string(size) + " is not 6 + 28 * n: the last " +
                        std::to_string(trailing_) + (trailing_ == 1 ? " byte is" : " bytes are") +
                        " not a whole record");
  }
  return true;
}

// Has to precede the first next() after open(), or the header's bytes would be decoded as the
// start of a record.
void DaystatFile::start() {
  file_.restart();
  // take() drops only bytes already in the window, which restart() has emptied, so the peek is
  // what loads the header.
  if (header_complete_) file_.take(file_.peek(k_header_size).size());
  index_ = 0;
  have_last_ = false;
  reserved_notes_.clear();
  more_reserved_ = 0;
}

bool DaystatFile::next(DaystatRecord& record) {
  if (!header_complete_ || index_ >= records_) return false;
  const std::string_view b = file_.peek(k_record_size);
  // A short read ends the pass with record untouched; problems() tells it from the normal end by
  // failed().
  if (b.size() < k_record_size) return false;
  record = daystat_record_decode(bytes_of(b));
  ++index_;
  if (!daystat_record_reserved_zero(bytes_of(b))) {
    if (reserved_notes_.size() < k_reserved_notes) {
      reserved_notes_.push_back("record " + std::to_string(index_) + ": bytes 20-27 are not zero (" +
                                hex_bytes(b, k_daystat_reserved_offset, 8) + ")");
    } else {
      ++more_reserved_;
    }
  }
  have_last_ = true;
  last_day_ = record.day;
  file_.take(k_record_size);
  return true;
}

std::vector<std::string> DaystatFile::problems() const {
  std::vector<std::string> problems = problems_;
  // Added to the copy, not to problems_: the failure belongs to the current pass, and restart()
  // clears it.
  if (file_.failed()) {
    problems.push_back("the file could not be read to its end: " + std::to_string(index_) + " of " +
                       std::to_string(records_) + " records read");
  }
  return problems;
}

std::vector<std::string> DaystatFile::notes() const {
  std::vector<std::string> notes = reserved_notes_;
  if (more_reserved_ > 0) {
    notes.push_back(std::to_string(more_reserved_) + " more " +
                    (more_reserved_ == 1 ? "record has" : "records have") + " bytes 20-27 that are not zero");
  }
  // After a failed read last_day_ comes from the last record reached, not the file's last, so
  // comparing it with the header would mislead.
  if (file_.failed()) return notes;
  if (!have_last_) {
    notes.push_back("the file holds no record");
  } else if (last_day_ != header_day_) {
    notes.push_back("the header's day " + daystat_date_text(header_day_) + " is not the last record's day " +
                    daystat_date_text(last_day_));
  }
  return notes;
}
