// The block list writer.
#include "blocks/blocklist_writer.hpp"

#include "formats/blocklist_entry.hpp"

bool BlockListWriter::begin(const Text& run_dir, const Text& relative_path, Status* why) {
  // No separator is added between the two parts, so one of them must bring it.
  return file_.begin(text_join({run_dir, relative_path}), why);
}

bool BlockListWriter::append(std::string_view code, const Bytes& name_field) {
  // block_list_append adds to what the buffer holds; without this, earlier entries would be
  // written again.
  entry_.clear();
  if (!block_list_append(entry_, Text(code), name_field)) return false;
  file_.write(entry_);
  return true;
}

bool BlockListWriter::finish(Status* why) { return file_.commit(why); }
