// A daily statistics file as `zuraded daystat` shows it.
#include "daystat_file.hpp"

#include "base/messages.hpp"

namespace {

// Records with reserved bytes set that are noted one by one; the rest are counted.
constexpr std::size_t k_reserved_notes = 10;

}  // namespace

std::string daystat_date_text(unsigned days) { return day_number_text(static_cast<std::uint16_t>(days)); }

DaystatFile::DaystatFile(InputFile& file) : file_(file) {
  // The header bytes are peeked, not taken, and together with the length they are all the
  // constructor judges by; no record is read here.
  shape_ = daystat_shape(static_cast<std::int64_t>(file_.size()), file_.peek(k_daystat_header_size));
  const std::string size = std::to_string(shape_.length);
  if (shape_.length == 0) {
    problems_.push_back(text(Msg::daystat_empty));
    // An empty file gets this one message, since the checks below would only repeat it.
    return;
  }
  if (!shape_.magic_ok) {
    problems_.push_back(message(Msg::daystat_magic_wrong,
                                {{"found", daystat_magic_text(shape_)}, {"magic", daystat_hex_text(k_daystat_magic, 4)}}));
  }
  if (!shape_.header_complete) {
    problems_.push_back(message(Msg::daystat_short_header, {{"size", size}}));
    // A file too short for its header can also carry the magic message, but never the one about
    // trailing bytes.
    return;
  }
  if (shape_.trailing != 0) {
    problems_.push_back(message(shape_.trailing == 1 ? Msg::daystat_torn_one : Msg::daystat_torn,
                                {{"size", size}, {"bytes", std::to_string(shape_.trailing)}}));
  }
}

// Resets what belongs to one pass, so that a repeated pass does not double the notes. problems_
// stays, as it was settled at opening.
void DaystatFile::start() {
  file_.restart();
  read_ = 0;
  have_last_ = false;
  reserved_notes_.clear();
  more_reserved_ = 0;
}

// Runs before the caller's callback for the same record. read_ still counts only the earlier
// records here, so the note adds 1: the first record is number 1. With 12 records to note, 10 get
// their own note and more_reserved_ ends at 2.
void DaystatFile::seen(const std::uint8_t* at, const DaystatRecord& record) {
  if (!daystat_record_reserved_zero(at)) {
    if (reserved_notes_.size() < k_reserved_notes) {
      reserved_notes_.push_back(message(Msg::daystat_reserved,
                                        {{"record", std::to_string(read_ + 1)},
                                         {"bytes", daystat_hex_text(at + k_daystat_reserved_offset, 8)}}));
    } else {
      ++more_reserved_;
    }
  }
  ++read_;
  have_last_ = true;
  last_day_ = record.day;
}

// Works on a copy, so repeated calls do not pile up the read failure. After a pass, read_ is the
// walker's own count.
std::vector<std::string> DaystatFile::problems() const {
  std::vector<std::string> problems = problems_;
  if (file_.failed()) {
    problems.push_back(message(Msg::daystat_read_failed,
                               {{"read", std::to_string(read_)}, {"records", std::to_string(shape_.records)}}));
  }
  return problems;
}

std::vector<std::string> DaystatFile::notes() const {
  std::vector<std::string> notes = reserved_notes_;
  if (more_reserved_ > 0) {
    notes.push_back(message(more_reserved_ == 1 ? Msg::daystat_more_reserved_one : Msg::daystat_more_reserved,
                            {{"count", std::to_string(more_reserved_)}}));
  }
  // After a failed read the last record seen need not be the file's last, so neither remark below
  // would be reliable.
  if (file_.failed()) return notes;
  if (!have_last_) {
    notes.push_back(text(Msg::daystat_no_record));
  } else if (last_day_ != shape_.header_day) {
    notes.push_back(message(Msg::daystat_header_day, {{"header", daystat_date_text(shape_.header_day)},
                                                      {"last", daystat_date_text(last_day_)}}));
  }
  return notes;
}
