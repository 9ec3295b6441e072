// A file named on the command line, read front to back through a small window, so that the
// decoders' memory does not grow with the file's size. Only regular files are taken: a
// device, a pipe or a directory is refused before anything is read from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with a reason ("not a regular file", the system's message) when it cannot be read.
  bool open(const std::string& path, std::string& error);
  // The length when it was opened; reading stops there.
  std::uint64_t size() const { return size_; }
  // Bytes taken so far: the offset of what peek() shows.
  std::uint64_t offset() const { return offset_; }
  // The next n bytes (fewer only at the end of the file, or after a read error), not taken.
  std::string_view peek(std::size_t n);
  // Takes n bytes of those that peek() showed.
  void take(std::size_t n);
  // True when a read failed or the file ended before its length at opening.
  bool failed() const { return failed_; }
  // Back to the first byte, for another pass; what the window still holds from the first
  // byte on is not read again.
  bool restart();

 private:
  std::FILE* f_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t read_ = 0;  // bytes read from the file into the window so far
  std::string window_;
  std::size_t at_ = 0;  // where the window's untaken bytes begin
  bool failed_ = false;
};

// The platform's part: opens path for reading when it is a regular file.
bool open_regular_file(const std::string& path, std::FILE*& file, std::uint64_t& size, std::string& error);
