// The handle table and the file operations over disk files and in-memory files.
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

Status seam_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  // Loaded once into a local, so that the pointer tested is the pointer called even if the hook is
  // changed in between.
  const auto hook = g_write_hook.load();
  return hook != nullptr ? hook(f, offset, data, n) : disk_write_at(f, offset, data, n);
}
Status seam_set_length(DiskFile f, std::int64_t length) {
  const auto hook = g_set_length_hook.load();
  return hook != nullptr ? hook(f, length) : disk_set_length(f, length);
}

// Gives the result a routine returns and, when the caller asked, the reason.
bool report(const Status& status, Status* why) {
  // Written on success too, so a caller's old reason never survives a call that reports.
  if (why != nullptr) *why = status;
  return status.ok();
}

// One open file, on disk or in memory, told apart by disk alone. Its members do no locking of
// their own: with_file and the closing routines take the mutex first.
struct OpenFile {
  std::mutex mutex;
  // Goes false in close(). A thread that fetched the pointer from the table before the entry was
  // removed may still be waiting for the mutex, and this is how it learns that the file is gone.
  bool open = true;
  DiskFile disk = k_no_disk_file;  // k_no_disk_file: an in-memory file
  std::vector<std::uint8_t> memory;
  std::int64_t position = 0;

  // Runs when the last reference goes. close() has reset disk by then if it ran, so the system
  // handle is closed once.
  ~OpenFile() {
    if (disk != k_no_disk_file) disk_close(disk);
  }
  // Also true of a disk file after close(), which resets disk; that is why with_file checks open
  // before it lets an operation run.
  bool in_memory() const { return disk == k_no_disk_file; }

  std::int64_t length() const {
    return in_memory() ? static_cast<std::int64_t>(memory.size()) : disk_length(disk);
  }
  // Up to n bytes at offset: the count, 0 at the end, -1 on an error.
  std::int64_t read_at(std::int64_t offset, void* buffer, std::int64_t n) const {
    if (!in_memory()) return disk_read_at(disk, offset, buffer, n);
    const auto size = static_cast<std::int64_t>(memory.size());
    if (offset >= size || n <= 0) return 0;
    // Cut to what is left: with 10 bytes held, a read of 5 at offset 8 gives 2.
    const std::int64_t count = std::min(n, size - offset);
    std::memcpy(buffer, memory.data() + offset, static_cast<std::size_t>(count));
    return count;
  }
  // Writes beyond the end extend the file; a gap reads as zeros.
  Status write_at(std::int64_t offset, const void* data, std::int64_t n) {
    if (n <= 0) return status_ok();
    if (!in_memory()) return seam_write_at(disk, offset, data, n);
    // Compared by subtraction, because offset + n could overflow for an offset near the top of the
    // range.
    if (offset > static_cast<std::int64_t>(memory.max_size()) - n) return status_of(StatusCode::other);
    const auto end = static_cast<std::size_t>(offset + n);
    try {
      // resize fills the new bytes with zeros, which is what makes a gap before offset read as
      // zeros. A write inside the present size leaves the size alone.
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
    // Swapping with an empty vector gives the memory back at once; clear() would keep the capacity
    // for as long as someone holds a reference.
    std::vector<std::uint8_t>().swap(memory);
  }
};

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

// Returns a shared reference, so the OpenFile outlives a file_close on another thread until the
// caller lets go of it.
std::shared_ptr<OpenFile> find(FileHandle h) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.files.find(h);
  return it == t.files.end() ? nullptr : it->second;
}

// Runs op on the open file under its mutex, or gives failure when h is not open.
template <class R, class Op>
R with_file(FileHandle h, R failure, Op op) {
  // Declared before the lock, so the mutex is released before this reference is dropped; the other
  // way round, the last reference could destroy a mutex that is still locked.
  const std::shared_ptr<OpenFile> file = find(h);
  if (!file) return failure;
  std::lock_guard lock(file->mutex);
  if (!file->open) return failure;
  return op(*file);
}

// Reads a text at offset up to its zero byte: the bytes before it, and how many bytes to
// step over (the zero included). The count is -1 on a read error.
std::int64_t read_until_zero(const OpenFile& f, std::int64_t offset, Text& out, bool& found_zero) {
  out.clear();
  found_zero = false;
  std::uint8_t block[k_line_block];
  std::int64_t consumed = 0;
  for (;;) {
    // A block may run past the zero; that does no harm, since reads name their offset and the
    // caller moves on by the returned count alone.
    const std::int64_t got = f.read_at(offset + consumed, block, k_line_block);
    if (got < 0) return -1;
    if (got == 0) return consumed;
    const void* zero = std::memchr(block, 0, static_cast<std::size_t>(got));
    if (zero != nullptr) {
      const auto n = static_cast<const std::uint8_t*>(zero) - block;
      out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(n));
      found_zero = true;
      // For a text of 600 bytes and its zero, the first block adds 512, the second finds the zero
      // at index 88, and the result is 512 + 88 + 1 = 601.
      return consumed + n + 1;
    }
    out.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got));
    consumed += got;
  }
}

}  // namespace

// A null member brings back the disk function. The hooks see the writes of open files, of
// FileReplacement and of file_create_whole; file_write_whole and file_replace_whole call the disk
// layer directly.
void set_disk_hooks(const DiskHooks& hooks) {
  g_write_hook.store(hooks.write_at);
  g_set_length_hook.store(hooks.set_length);
}

// Writes straight into the target, which on Win32 is emptied as it is opened, so a failed write
// can leave it cut short. Use file_replace_whole where the old contents must survive a failure.
bool file_write_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why) {
  if (path.empty()) return report(status_of(StatusCode::not_found), why);
  return report(disk_write_whole(path, parts), why);
}

// Writes the parts to a temporary beside the target, which takes the target's place once they are
// complete.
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
  // Must come before the delete: abort() closes and removes the temporary through disk_.
  abort();
  delete disk_;
}

bool FileReplacement::begin(const Text& path, Status* why) {
  // Beginning again drops a replacement still under way, together with its temporary.
  abort();
  size_ = flushed_ = 0;
  failure_ = status_ok();
  if (path.empty()) return report(status_of(StatusCode::not_found), why);
  const Status begun = disk_replace_begin(path, disk_->replacement);
  if (!begun.ok()) return report(begun, why);
  // Set before reserve, which may throw: the destructor then still finds an open replacement and
  // discards its temporary.
  open_ = true;
  buffer_.reserve(k_replacement_buffer);
  return report(status_ok(), why);
}

// Writes the buffer at flushed_, the count of bytes already in the temporary. On failure the
// reason is kept in failure_, which makes later writes fail and commit() discard the temporary.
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
    // An earlier reason is kept; without one, writing with nothing begun is itself the failure.
    if (failure_.ok()) failure_ = status_of(StatusCode::other);
    return false;
  }
  if (!failure_.ok()) return false;
  const std::uint8_t* p = bytes.data;
  std::size_t n = bytes.size;
  size_ += static_cast<std::int64_t>(n);
  while (n > 0) {
    // The buffer goes out each time it is exactly full. A write of 100000 bytes into an empty
    // buffer sends 65536 at offset 0 and keeps 34464 for the next flush or for commit().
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
  // An earlier failed write or a failed last flush ends in abort(), so an incomplete temporary
  // never replaces the target.
  if (!failure_.ok() || !flush()) {
    const Status failed = failure_;
    abort();
    failure_ = failed;
    return report(failed, why);
  }
  // Cleared before the disk commit, which gives up the file whether or not it succeeds; a later
  // abort() must not touch it again.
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
    // Each part follows the one before: parts of 3 and 5 bytes go to offsets 0 and 3.
    written = seam_write_at(disk, at, p.data, static_cast<std::int64_t>(p.size));
    if (!written.ok()) break;
    at += static_cast<std::int64_t>(p.size);
  }
  // A file cut short is no file of ours: it goes again, as if the create had not happened.
  if (!written.ok()) disk_remove_created(disk, path);
  // Closed after the removal, not before: on Win32 the removal marks the file through this handle,
  // and the file goes when the handle closes.
  disk_close(disk);
  return report(written, why);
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

namespace {

// The bytes of typed fields, written one after the other from out.
void put_fields(std::uint8_t* out, std::initializer_list<FieldIn> values) {
  for (const FieldIn& v : values) {
    if (v.is_text) {
      const Text& t = *static_cast<const Text*>(v.value);
      if (!t.empty()) std::memcpy(out, t.data(), t.size());
      out += t.size();
      *out++ = 0;
    } else {
      const Bytes& b = *static_cast<const Bytes*>(v.value);
      const auto n = static_cast<std::uint32_t>(b.size());
      // The byte count goes first, lowest byte first: 300 is written as 2C 01 00 00.
      for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<std::uint8_t>(n >> shift);
      if (!b.empty()) std::memcpy(out, b.data(), b.size());
      out += b.size();
    }
  }
}

}  // namespace

bool file_write_fields(FileHandle h, std::initializer_list<FieldIn> values) {
  std::size_t total = 0;
  for (const FieldIn& v : values) {
    // Must agree with what put_fields writes, since that checks no bounds: a text takes its bytes
    // and a zero, an array 4 count bytes and its own. The text "ab" and an array of 3 bytes make 3
    // + 7 = 10.
    total += v.is_text ? static_cast<const Text*>(v.value)->size() + 1
                       : static_cast<const Bytes*>(v.value)->size() + 4;
  }
  return with_file(h, false, [&](OpenFile& f) {
    const auto n = static_cast<std::int64_t>(total);
    if (f.in_memory()) {
      // Straight into the file's memory: a large byte array is not copied into a record
      // first, and the file holds it once.
      const std::int64_t end = f.position + n;
      if (end > static_cast<std::int64_t>(f.memory.max_size())) return false;
      try {
        if (static_cast<std::size_t>(end) > f.memory.size()) f.memory.resize(static_cast<std::size_t>(end));
      } catch (const std::exception&) {
        return false;
      }
      put_fields(f.memory.data() + f.position, values);
    } else {
      Bytes record(total);
      put_fields(record.data(), values);
      if (!f.write_at(f.position, record.data(), n).ok()) return false;
    }
    f.position += n;
    return true;
  });
}

// Reads fields in the layout put_fields writes. The position moves only when all of them were
// read; on failure the field that failed is emptied, while those before it keep their new values.
bool file_read_fields(FileHandle h, std::initializer_list<FieldOut> values) {
  return with_file(h, false, [&](OpenFile& f) {
    std::int64_t at = f.position;
    for (const FieldOut& v : values) {
      if (v.is_text) {
        Text& t = *static_cast<Text*>(v.value);
        bool found_zero = false;
        const std::int64_t step = read_until_zero(f, at, t, found_zero);
        // Without its zero a text is accepted at the end of the file, if it has a byte.
        if (step < 0 || (!found_zero && t.empty())) {
          t.clear();
          return false;
        }
        at += step;
      } else {
        Bytes& b = *static_cast<Bytes*>(v.value);
        std::uint8_t size[4];
        if (f.read_at(at, size, 4) != 4) {
          b.clear();
          return false;
        }
        // Widened before shifting, so a count with its top bit set stays positive: 2C 01 00 00
        // gives 44 + 256 = 300.
        const std::int64_t n = static_cast<std::int64_t>(size[0]) | static_cast<std::int64_t>(size[1]) << 8 |
                               static_cast<std::int64_t>(size[2]) << 16 |
                               static_cast<std::int64_t>(size[3]) << 24;
        const std::int64_t length = f.length();
        // Checked before the allocation, so a damaged count cannot ask for more memory than the
        // file has bytes left. With length 20 and the field at 10, 6 bytes follow the count, and a
        // count of 7 is refused.
        if (length < 0 || n > length - at - 4) {
          b.clear();
          return false;
        }
        b.assign(static_cast<std::size_t>(n), 0);
        if (n > 0 && f.read_at(at + 4, b.data(), n) != n) {
          b.clear();
          return false;
        }
        at += 4 + n;
      }
    }
    f.position = at;
    return true;
  });
}
