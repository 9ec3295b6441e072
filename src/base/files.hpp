// Disk files and in-memory files behind one kind of handle, whole-file writes, records of
// typed fields. A handle is a positive number, 0 means nothing was opened; numbers are
// never reused during the life of the process, and the table of handles is safe under
// concurrent open, lookup and close.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/bytes.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

using FileHandle = std::int32_t;

// The disk routines give the result the callers test (true, a handle, 0 or false) and, when
// asked through `why`, the reason of a failure as the system gave it. A path that is a link
// is never written through: such a path fails with refused_link.

// Creates or truncates the file, exclusive while written; never creates a directory.
bool file_write_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why = nullptr);
// Writes a temporary file beside the target, then replaces the target with it, so that a
// reader never sees a half-written file and a failure leaves the old file as it was. Fails
// when another process holds the target open.
bool file_replace_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why = nullptr);
// A file replaced as a whole and written piece by piece, for contents that need not be held
// in memory at once: the pieces go, through a buffer of constant size, to a temporary beside
// the target, and commit puts the temporary in the target's place. Until then a reader sees
// the old file; a failed write, a failed commit, abort or an end without commit removes the
// temporary and leaves the target as it was.
class FileReplacement {
 public:
  FileReplacement();
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts replacing the file at path (after removing the stale temporaries of ended
  // processes); false when the temporary cannot be made.
  bool begin(const Text& path, Status* why = nullptr);
  // Appends the bytes. False once a write has failed: the rest is not written, and commit
  // gives that first failure.
  bool write(ByteSpan bytes);
  // Writes what is left and replaces the target; true when replaced.
  bool commit(Status* why = nullptr);
  // Ends without replacing anything.
  void abort();
  // Bytes taken so far.
  std::int64_t size() const { return size_; }

 private:
  struct Disk;
  bool flush();
  Disk* disk_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t size_ = 0;     // bytes taken
  std::int64_t flushed_ = 0;  // of which written to the temporary
  Status failure_;
  bool open_ = false;
};

// Creates a file that does not exist yet and writes the parts; when a write fails the file
// is removed again, so that nothing of it is left. Fails with exists when anything (a link
// too) is already there.
bool file_create_whole(const Text& path, std::initializer_list<ByteSpan> parts, Status* why = nullptr);

// Opens an existing file for reading and writing, sharing reading and writing; never
// creates it. 0 on failure.
FileHandle file_open(const Text& path, Status* why = nullptr);
FileHandle memory_file_open();
void file_close(FileHandle h);
// Closes a file when it goes out of scope, on every way out, a failed allocation too.
struct FileCloser {
  FileHandle file;
  explicit FileCloser(FileHandle f) : file(f) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { file_close(file); }
};
// Closes every file still open (the library's clean-up). Never waits for another thread: a
// file in use at that moment is closed when its user lets go of it.
void file_close_all();
// Where a seek counts from; the numbers are the ones the routines were specified with.
enum class SeekFrom { start = 1, end = 2, current = 3 };
// A position before the start is refused.
bool file_seek(FileHandle h, SeekFrom from, std::int64_t offset);
inline bool file_seek(FileHandle h, std::int64_t offset) { return file_seek(h, SeekFrom::start, offset); }
Bytes file_read_bytes(FileHandle h, std::int64_t n);
bool file_write_bytes(FileHandle h, ByteSpan b);
Text file_read_line(FileHandle h);
bool file_write_text(FileHandle h, std::string_view t);
bool file_at_end(FileHandle h);
std::int64_t file_length(FileHandle h);  // -1 when not open
bool file_truncate(FileHandle h, std::int64_t n);
// Current position, -1 when not open.
std::int64_t file_position(FileHandle h);
// Writes at offset without moving the position. On a failure part of the bytes may have
// reached the file (a short write on a full disk): the caller cuts it back.
bool file_write_at(FileHandle h, std::int64_t offset, ByteSpan b, Status* why = nullptr);
// Cuts or extends the file to length; the position stays.
bool file_set_length(FileHandle h, std::int64_t length, Status* why = nullptr);

// Typed fields: a text is its bytes and a zero byte; a byte array its length as 4 bytes
// little-endian, then its bytes.
struct FieldIn {
  bool is_text;
  const void* value;
  FieldIn(const Text& t) : is_text(true), value(&t) {}
  FieldIn(const char* t) = delete;
  FieldIn(const Bytes& b) : is_text(false), value(&b) {}
};
struct FieldOut {
  bool is_text;
  void* value;
  FieldOut(Text& t) : is_text(true), value(&t) {}
  FieldOut(Bytes& b) : is_text(false), value(&b) {}
};
bool file_write_fields(FileHandle h, std::initializer_list<FieldIn> values);
bool file_read_fields(FileHandle h, std::initializer_list<FieldOut> values);
