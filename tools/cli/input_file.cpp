// Reading a command-line file through a window of its bytes.
#include "input_file.hpp"

#include <algorithm>

namespace {
constexpr std::size_t k_chunk = 64 * 1024;
}  // namespace

InputFile::~InputFile() {
  if (f_ != nullptr) std::fclose(f_);
}

bool InputFile::open(const std::string& path, std::string& error) {
  if (f_ != nullptr) std::fclose(f_);
  f_ = nullptr;
  window_.clear();
  read_ = 0;
  failed_ = false;
  if (!open_regular_file(path, f_, size_, error)) return false;
  // The window is the buffer: the stream keeps none of its own, so that each read of the
  // window is one read of the system's.
  std::setvbuf(f_, nullptr, _IONBF, 0);
  return restart();
}

std::string_view InputFile::peek(std::size_t n) {
  // Refills only when fewer than n bytes are left. That moves the window's bytes, so a view from
  // an earlier peek() must not be used afterwards. After a failure nothing more is read until
  // restart().
  if (window_.size() - at_ < n && read_ < size_ && !failed_) {
    window_.erase(0, at_);
    at_ = 0;
    // Asks for a whole chunk even when n is small, but stops at the length at opening: 100000
    // bytes come as 65536 and then 34464.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(n - window_.size(), k_chunk), size_ - read_));
    const std::size_t had = window_.size();
    window_.resize(had + want);
    const std::size_t got = std::fread(window_.data() + had, 1, want, f_);
    window_.resize(had + got);
    read_ += got;
    if (got < want) failed_ = true;  // a read error, or the file is shorter than it was
  }
  return std::string_view(window_).substr(at_, n);
}

void InputFile::take(std::size_t n) {
  // Bytes not yet in the window cannot be skipped: a larger n is cut to what is there.
  n = std::min(n, window_.size() - at_);
  at_ += n;
  offset_ += n;
}

bool InputFile::restart() {
  if (f_ == nullptr) return false;
  if (read_ == window_.size() && !failed_) {
    // The window still holds everything read from the first byte on: no read again.
    at_ = 0;
    offset_ = 0;
    return true;
  }
  std::rewind(f_);
  window_.clear();
  at_ = 0;
  offset_ = 0;
  read_ = 0;
  failed_ = false;
  return true;
}
