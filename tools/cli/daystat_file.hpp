// A daily statistics file (data\<market>\DAYSTAT\<code>.DAT) as `zuraded daystat` shows it:
// its shape and records as formats/daystat_record.hpp reads them (DaystatWalker), through a
// window of the file, so that memory does not grow with it; each pass can be repeated. What
// the tool adds are the words for what is wrong or odd.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/daystat_record.hpp"
#include "input_file.hpp"

class DaystatFile {
 public:
  // Reads the first bytes of a file opened for reading.
  explicit DaystatFile(InputFile& file);

  const DaystatShape& shape() const { return shape_; }
  // What makes it no daily statistics file: known at opening, and after a pass whether it
  // could read every record.
  std::vector<std::string> problems() const;

  // One pass over the records: `each(const DaystatRecord&)` for each, in order.
  template <class Each>
  void each(Each&& each) {
    start();
    DaystatWalker walk(shape_.length);
    while (!walk.done() && !file_.failed()) {
      const std::string_view piece = file_.peek(k_piece);
      if (piece.empty()) break;
      walk.feed(piece, [&](const std::uint8_t* at) {
        const DaystatRecord record = daystat_record_decode(at);
        seen(at, record);
        each(record);
      });
      file_.take(piece.size());
    }
    read_ = walk.records_seen();
  }
  // Odd, but the file is still one: what the pass just ended has seen (a bounded list).
  std::vector<std::string> notes() const;

 private:
  static constexpr std::size_t k_piece = 64 * 1024;
  void start();
  void seen(const std::uint8_t* at, const DaystatRecord& record);

  InputFile& file_;
  DaystatShape shape_;
  std::vector<std::string> problems_;
  // Of the current pass:
  std::int64_t read_ = 0;  // records read
  bool have_last_ = false;
  unsigned last_day_ = 0;
  std::vector<std::string> reserved_notes_;
  std::uint64_t more_reserved_ = 0;  // records with reserved bytes set beyond those noted
};

// Days since 1970-01-01 as YYYY-MM-DD (proleptic Gregorian calendar).
std::string daystat_date_text(unsigned days);
