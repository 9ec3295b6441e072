// The handle table and the file operations over disk files and in-memory files. Whole-file
// writes and the replacement are in file_replacement.cpp, the typed fields in
// file_fields.cpp; what they share of the table is base/open_file.hpp.
//
// Each open file is an OpenFile shared between the table and whoever is using it at the
// moment: the table's mutex guards only the map, the file's own mutex its position and
// contents. Closing removes the entry first, so a thread that comes late with the same
// number finds nothing; numbers come from a counter and are never handed out twice.
#include "base/files.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/disk.hpp"
#include "base/open_file.hpp"

using namespace file_table;

namespace {

// Bytes taken per read while looking for the end of a line or of a zero-ended text; longer ones
// are gathered over several reads.
constexpr std::int64_t k_line_block = 512;
// Bytes moved per step when file_truncate closes a gap in a disk file.
constexpr std::int64_t k_move_block = 4096;
// Reads of up to this many bytes go straight to the system without asking for the length.
constexpr std::int64_t k_direct_read = 64 * 1024;

std::atomic<Status (*)(DiskFile, std::int64_t, const void*, std::int64_t)> g_write_hook{nullptr};
std::atomic<Status (*)(DiskFile, std::int64_t)> g_set_length_hook{nullptr};

// Maps handle numbers to open files. The mutex covers both the map and last, and is not held while
// a file is read or written.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<FileHandle, std::shared_ptr<OpenFile>> files;
  FileHandle last = 0;
};

// Never destroyed: a thread that outlives the static destructors must still find a table.
HandleTable& table() {
  static HandleTable* t = new HandleTable;
  return *t;
}

FileHandle add(std::shared_ptr<OpenFile> file) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  if (t.last == INT32_MAX) return 0;  // every number used: never hand one out again
  // Incremented before use, so the first handle is 1 and 0 stays free to mean failure.
  const FileHandle h = ++t.last;
  t.files.emplace(h, std::move(file));
  return h;
}

}  // namespace

std::shared_ptr<OpenFile> file_table::find(FileHandle h) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.files.find(h);
  return it == t.files.end() ? nullptr : it->second;
}

Status file_table::seam_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  const auto hook = g_write_hook.load();
  return hook != nullptr ? hook(f, offset, data, n) : disk_write_at(f, offset, data, n);
}
Status file_table::seam_set_length(DiskFile f, std::int64_t length) {
  const auto hook = g_set_length_hook.load();
  return hook != nullptr ? hook(f, length) : disk_set_length(f, length);
}

// A null member brings back the disk function. The hooks see the writes of open files, of
// FileReplacement and of file_create_whole; file_write_whole and file_replace_whole call the disk
// layer directly.
void set_disk_hooks(const DiskHooks& hooks) {
  g_write_hook.store(hooks.write_at);
  g_set_length_hook.store(hooks.set_length);
}

FileHandle file_open(const Text& path, Status* why) {
  if (path.empty()) {
    report(status_of(StatusCode::not_found), why);
    return 0;
  }
  DiskFile disk = k_no_disk_file;
  const Status opened = disk_open_existing(path, disk);
  report(opened, why);
  if (!opened.ok()) return 0;
  auto file = std::make_shared<OpenFile>();
  file->disk = disk;
  const FileHandle h = add(std::move(file));
  // The open itself had been reported as a success, so the reason is replaced. The disk file is
  // already closed by then: add dropped the last reference to it.
  if (h == 0) report(status_of(StatusCode::other), why);
  return h;
}

// An OpenFile left with k_no_disk_file is an empty in-memory file. Its contents are lost when it
// is closed.
FileHandle memory_file_open() { return add(std::make_shared<OpenFile>()); }

void file_close(FileHandle h) {
  std::shared_ptr<OpenFile> file;
  {
    HandleTable& t = table();
    std::lock_guard lock(t.mutex);
    const auto it = t.files.find(h);
    if (it == t.files.end()) return;
    // The entry leaves the table under the table's lock, but the wait for the file's mutex comes
    // after that lock is released, so a long operation on this file does not hold up the others.
    file = std::move(it->second);
    t.files.erase(it);
  }
  std::lock_guard lock(file->mutex);
  file->close();
}

void file_close_all() {
  HandleTable& t = table();
  // Never waits: at process exit a thread may have been stopped while holding a lock.
  std::unique_lock lock(t.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::unordered_map<FileHandle, std::shared_ptr<OpenFile>> files;
  // Emptying the table first makes the handles unknown to later calls before the first file is
  // closed.
  files.swap(t.files);
  lock.unlock();
  for (auto& entry : files) {
    std::unique_lock file_lock(entry.second->mutex, std::try_to_lock);
    // A file in use is closed by its user's last reference.
    if (file_lock.owns_lock()) entry.second->close();
  }
}

bool file_seek(FileHandle h, SeekFrom base, std::int64_t offset) {
  return with_file(h, false, [&](OpenFile& f) {
    std::int64_t from;
    switch (base) {
      case SeekFrom::start:
        from = 0;
        break;
      case SeekFrom::end:
        from = f.length();
        if (from < 0) return false;
        break;
      case SeekFrom::current:
        from = f.position;
        break;
      default:
        return false;
    }
    std::int64_t to;
    // Refuses a sum that overflows or lies before the start, leaving the position as it was. A
    // position past the end is allowed: reads there give nothing, and a write fills the gap.
    if (__builtin_add_overflow(from, offset, &to) || to < 0) return false;
    f.position = to;
    return true;
  });
}

Bytes file_read_bytes(FileHandle h, std::int64_t n) {
  if (n <= 0) return {};
  return with_file(h, Bytes{}, [&](OpenFile& f) {
    std::int64_t count = n;
    // For a large request the length is asked first, so that memory is taken for what the file
    // holds and not for what was asked: with 100 bytes in memory and the position at 90, a request
    // for 50 allocates 10.
    if (f.in_memory() || n > k_direct_read) {
      const std::int64_t length = f.length();
      if (length < 0) return Bytes{};
      count = std::min(n, length - f.position);
      if (count <= 0) return Bytes{};
    }
    Bytes out;
    try {
      out.resize(static_cast<std::size_t>(count));
    } catch (const std::exception&) {
      return Bytes{};
    }
    const std::int64_t got = f.read_at(f.position, out.data(), count);
    if (got < 0) {
      // After a read error the position goes to the end, so that a loop which reads until
      // file_at_end comes to a stop.
      const std::int64_t length = f.length();
      if (length >= 0) f.position = length;
      return Bytes{};
    }
    // A direct read allocates the full count and is cut here to the bytes that came.
    out.resize(static_cast<std::size_t>(got));
    f.position += got;
    return out;
  });
}

bool file_write_bytes(FileHandle h, ByteSpan b) {
  return with_file(h, false, [&](OpenFile& f) {
    const auto n = static_cast<std::int64_t>(b.size);
    if (!f.write_at(f.position, b.data, n).ok()) return false;
    f.position += n;
    return true;
  });
}

// Writes at a given offset without using or moving the file's position.
bool file_write_at(FileHandle h, std::int64_t offset, ByteSpan b, Status* why) {
  Status s = status_of(StatusCode::other);  // not open, or an offset before the start
  if (offset >= 0) {
    with_file(h, false, [&](OpenFile& f) {
      s = f.write_at(offset, b.data, static_cast<std::int64_t>(b.size));
      return true;
    });
  }
  return report(s, why);
}

bool file_set_length(FileHandle h, std::int64_t length, Status* why) {
  Status s = status_of(StatusCode::other);
  if (length >= 0) {
    with_file(h, false, [&](OpenFile& f) {
      s = f.set_length(length);
      return true;
    });
  }
  return report(s, why);
}

bool file_write_text(FileHandle h, std::string_view t) { return file_write_bytes(h, ByteSpan(t)); }

// Reads from the position to a line feed, a 0x1A, a zero byte or the end of the file, and returns
// the text without its terminator. An empty result may be an empty line, the end or an error, so
// callers need file_at_end to tell them apart.
Text file_read_line(FileHandle h) {
  return with_file(h, Text{}, [&](OpenFile& f) {
    Text line;
    std::uint8_t block[k_line_block];
    std::int64_t at = f.position;
    std::uint8_t ended_by = 0;
    for (;;) {
      const std::int64_t got = f.read_at(at, block, k_line_block);
      if (got < 0) {
        const std::int64_t length = f.length();
        if (length >= 0) f.position = length;
        return Text{};
      }
      if (got == 0) break;
      std::int64_t i = 0;
      while (i < got && block[i] != 0x0A && block[i] != 0x1A && block[i] != 0) ++i;
      line.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(i));
      if (i < got) {
        ended_by = block[i];
        at += i + 1;  // past the line feed, or over the 0x1A or zero byte
        break;
      }
      at += got;
    }
    // Done on the gathered line and not on the block, so a carriage return that ends one block is
    // still removed when its line feed opens the next. Before other terminators it stays part of
    // the text.
    if (ended_by == 0x0A && !line.empty() && line.back() == '\x0D') line.pop_back();
    f.position = at;
    return line;
  });
}

bool file_at_end(FileHandle h) {
  // A handle that is not open counts as at the end, as does a length that cannot be read, so read
  // loops finish.
  return with_file(h, true, [](OpenFile& f) {
    const std::int64_t length = f.length();
    return length < 0 || f.position >= length;
  });
}

std::int64_t file_length(FileHandle h) {
  return with_file(h, std::int64_t{-1}, [](OpenFile& f) { return f.length(); });
}

std::int64_t file_position(FileHandle h) {
  return with_file(h, std::int64_t{-1}, [](OpenFile& f) { return f.position; });
}

// Removes up to n bytes at the position and moves the rest down; the position stays. With length
// 10, position 2 and n 3, bytes 5 to 9 move to 2 to 6 and the length becomes 7.
bool file_truncate(FileHandle h, std::int64_t n) {
  return with_file(h, false, [&](OpenFile& f) {
    if (n <= 0) return true;
    const std::int64_t length = f.length();
    if (length < 0) return false;
    const std::int64_t at = f.position;
    if (at >= length) return true;
    const std::int64_t removed = std::min(n, length - at);
    if (f.in_memory()) {
      f.memory.erase(f.memory.begin() + at, f.memory.begin() + at + removed);
      return true;
    }
    std::uint8_t block[k_move_block];
    // Goes from low to high offsets: each block lands below where it was read, so bytes not yet
    // read are not overwritten.
    for (std::int64_t from = at + removed; from < length;) {
      const std::int64_t got = f.read_at(from, block, std::min(k_move_block, length - from));
      if (got <= 0) return false;
      if (!f.write_at(from - removed, block, got).ok()) return false;
      from += got;
    }
    // Shortened last, once the tail has been moved; cutting first would lose its final bytes.
    return f.set_length(length - removed).ok();
  });
}
