// A daily statistics file (data\<market>\DAYSTAT\<code>.DAT, layout in
// formats/daystat_record.hpp) read record by record, so that memory does not grow with the
// file; each pass over the records can be repeated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/daystat_record.hpp"
#include "input_file.hpp"

class DaystatFile {
 public:
  // Opens the file and reads its header; false with a reason when it cannot be read.
  bool open(const std::string& path, std::string& error);

  std::uint64_t size() const { return file_.size(); }
  const std::string& magic_hex() const { return magic_hex_; }  // the bytes where the magic stands
  bool magic_ok() const { return magic_ok_; }
  bool header_complete() const { return header_complete_; }
  unsigned header_day() const { return header_day_; }
  std::uint64_t records() const { return records_; }    // whole records
  std::uint64_t trailing() const { return trailing_; }  // bytes after the last whole record
  // What makes it no daily statistics file: known at opening, and after a pass whether it
  // could read every record.
  std::vector<std::string> problems() const;

  // To the first record, for a pass over them.
  void start();
  // The next record; false after the last one.
  bool next(DaystatRecord& record);
  // Odd, but the file is still one: what the pass just ended has seen (a bounded list).
  std::vector<std::string> notes() const;

 private:
  InputFile file_;
  std::string magic_hex_;
  bool magic_ok_ = false;
  bool header_complete_ = false;
  unsigned header_day_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t trailing_ = 0;
  std::vector<std::string> problems_;
  // Of the current pass:
  std::uint64_t index_ = 0;  // records read
  bool have_last_ = false;
  unsigned last_day_ = 0;
  std::vector<std::string> reserved_notes_;
  std::uint64_t more_reserved_ = 0;  // records with reserved bytes set beyond those noted
};

// Days since 1970-01-01 as YYYY-MM-DD (proleptic Gregorian calendar).
std::string daystat_date_text(unsigned days);
