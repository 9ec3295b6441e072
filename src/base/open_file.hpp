// Inside the file routines only (files.cpp, file_replacement.cpp, file_fields.cpp): an open
// file of the handle table, the way to it by its handle, and the disk seam as the tests'
// hooks may replace it.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/disk.hpp"
#include "base/files.hpp"

namespace file_table {

// The disk's write and cut, or a test's hook in their place (set_disk_hooks).
Status seam_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n);
Status seam_set_length(DiskFile f, std::int64_t length);

// Gives the result a routine returns and, when the caller asked, the reason.
inline bool report(const Status& status, Status* why) {
  if (why != nullptr) *why = status;
  return status.ok();
}

struct OpenFile {
  std::mutex mutex;
  bool open = true;
  DiskFile disk = k_no_disk_file;  // k_no_disk_file: an in-memory file
  std::vector<std::uint8_t> memory;
  std::int64_t position = 0;

  ~OpenFile() {
    if (disk != k_no_disk_file) disk_close(disk);
  }
  bool in_memory() const { return disk == k_no_disk_file; }

  std::int64_t length() const {
    return in_memory() ? static_cast<std::int64_t>(memory.size()) : disk_length(disk);
  }
  // Up to n bytes at offset: the count, 0 at the end, -1 on an error.
  std::int64_t read_at(std::int64_t offset, void* buffer, std::int64_t n) const {
    if (!in_memory()) return disk_read_at(disk, offset, buffer, n);
    const auto size = static_cast<std::int64_t>(memory.size());
    if (offset >= size || n <= 0) return 0;
    const std::int64_t count = std::min(n, size - offset);
    std::memcpy(buffer, memory.data() + offset, static_cast<std::size_t>(count));
    return count;
  }
  // Writes beyond the end extend the file; a gap reads as zeros.
  Status write_at(std::int64_t offset, const void* data, std::int64_t n) {
    if (n <= 0) return status_ok();
    if (!in_memory()) return seam_write_at(disk, offset, data, n);
    if (offset > static_cast<std::int64_t>(memory.max_size()) - n) return status_of(StatusCode::other);
    const auto end = static_cast<std::size_t>(offset + n);
    try {
      if (end > memory.size()) memory.resize(end);
    } catch (const std::exception&) {
      return status_of(StatusCode::other);
    }
    std::memcpy(memory.data() + offset, data, static_cast<std::size_t>(n));
    return status_ok();
  }
  Status set_length(std::int64_t length) {
    if (!in_memory()) return seam_set_length(disk, length);
    try {
      memory.resize(static_cast<std::size_t>(length));
    } catch (const std::exception&) {
      return status_of(StatusCode::other);
    }
    return status_ok();
  }
  void close() {
    open = false;
    if (disk != k_no_disk_file) disk_close(disk);
    disk = k_no_disk_file;
    std::vector<std::uint8_t>().swap(memory);
  }
};

// The open file of a handle; nullptr when it is not open.
std::shared_ptr<OpenFile> find(FileHandle h);

// Runs op on the open file under its mutex, or gives failure when h is not open.
template <class R, class Op>
R with_file(FileHandle h, R failure, Op op) {
  const std::shared_ptr<OpenFile> file = find(h);
  if (!file) return failure;
  std::lock_guard lock(file->mutex);
  if (!file->open) return failure;
  return op(*file);
}

}  // namespace file_table
