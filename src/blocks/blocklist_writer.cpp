// The block list writer.
#include "blocks/blocklist_writer.hpp"

#include "base/files.hpp"
#include "base/system.hpp"

bool block_list_write(const Text& run_dir, const Text& relative_path, const Bytes& buffer, Status* why) {
  // Replaced as a whole: the host never reads a half-written list, and a failed write
  // leaves the old one.
  const bool written = file_replace_whole(text_join({run_dir, relative_path}), {buffer}, why);
  process_events();
  return written;
}
