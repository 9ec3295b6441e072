// The block list writer: a list is written entry by entry into its new file, which replaces
// the old one as a whole once the list is complete.
#pragma once

#include <string_view>

#include "base/bytes.hpp"
#include "base/files.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

// The entries go to a temporary beside the list's file (base/files.hpp FileReplacement) as
// they are made, so that a list of any size takes constant memory; the host reads the old
// list until finish puts the whole new one in its place. A list that is not finished (a
// failure, abort, the writer going out of scope) leaves the old file as it was.
class BlockListWriter {
 public:
  // Starts the new file of run_dir + relative_path; false when it cannot be made (why says).
  bool begin(const Text& run_dir, const Text& relative_path, Status* why = nullptr);
  // Appends one entry (formats/blocklist_entry.hpp). False for an empty code, which gives no
  // entry. A failed write shows at finish.
  bool append(std::string_view code, const Bytes& name_field);
  // Replaces the file with the entries appended; true when written.
  bool finish(Status* why = nullptr);
  void abort() { file_.abort(); }

 private:
  FileReplacement file_;
  Bytes entry_;
};
