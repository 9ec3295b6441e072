// Whole-file writes and the replacement of a file, written in one call or piece by piece.
#include <vector>

#include "base/disk.hpp"
#include "base/files.hpp"
#include "base/open_file.hpp"

using namespace file_table;

bool file_write_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why) {
  if (path.empty()) return report(status_of(StatusCode::not_found), why);
  return report(disk_write_whole(path, parts), why);
}

bool file_replace_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why) {
  if (path.empty()) return report(status_of(StatusCode::not_found), why);
  return report(disk_replace_whole(path, parts), why);
}

struct FileReplacement::Disk {
  DiskReplacement replacement;
};

namespace {
constexpr std::size_t k_replacement_buffer = 64 * 1024;
}  // namespace

FileReplacement::FileReplacement() : disk_(new Disk) {}

FileReplacement::~FileReplacement() {
  abort();
  delete disk_;
}

bool FileReplacement::begin(const Text& path, Status* why) {
  abort();
  size_ = flushed_ = 0;
  failure_ = status_ok();
  if (path.empty()) return report(status_of(StatusCode::not_found), why);
  const Status begun = disk_replace_begin(path, disk_->replacement);
  if (!begun.ok()) return report(begun, why);
  open_ = true;
  buffer_.reserve(k_replacement_buffer);
  return report(status_ok(), why);
}

bool FileReplacement::flush() {
  if (buffer_.empty()) return true;
  const Status s = seam_write_at(disk_->replacement.file, flushed_, buffer_.data(),
                                 static_cast<std::int64_t>(buffer_.size()));
  if (!s.ok()) {
    failure_ = s;
    return false;
  }
  flushed_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}

bool FileReplacement::write(ByteSpan bytes) {
  if (!open_) {
    if (failure_.ok()) failure_ = status_of(StatusCode::other);
    return false;
  }
  if (!failure_.ok()) return false;
  const std::uint8_t* p = bytes.data;
  std::size_t n = bytes.size;
  size_ += static_cast<std::int64_t>(n);
  while (n > 0) {
    const std::size_t room = k_replacement_buffer - buffer_.size();
    const std::size_t k = n < room ? n : room;
    buffer_.insert(buffer_.end(), p, p + k);
    p += k;
    n -= k;
    if (buffer_.size() == k_replacement_buffer && !flush()) return false;
  }
  return true;
}

bool FileReplacement::commit(Status* why) {
  if (!open_) return report(failure_.ok() ? status_of(StatusCode::other) : failure_, why);
  if (!failure_.ok() || !flush()) {
    const Status failed = failure_;
    abort();
    failure_ = failed;
    return report(failed, why);
  }
  open_ = false;
  buffer_ = std::vector<std::uint8_t>();
  failure_ = disk_replace_commit(disk_->replacement);
  return report(failure_, why);
}

void FileReplacement::abort() {
  if (!open_) return;
  open_ = false;
  disk_replace_abort(disk_->replacement);
  buffer_ = std::vector<std::uint8_t>();
}

bool file_create_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why) {
  if (path.empty()) return report(status_of(StatusCode::not_found), why);
  DiskFile disk = k_no_disk_file;
  const Status created = disk_create_new(path, disk);
  if (!created.ok()) return report(created, why);
  Status written = status_ok();
  std::int64_t at = 0;
  for (const ByteSpan& p : parts) {
    written = seam_write_at(disk, at, p.data, static_cast<std::int64_t>(p.size));
    if (!written.ok()) break;
    at += static_cast<std::int64_t>(p.size);
  }
  // A file cut short is no file of ours: it goes again, as if the create had not happened.
  if (!written.ok()) disk_remove_created(disk, path);
  disk_close(disk);
  return report(written, why);
}
