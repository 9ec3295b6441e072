// Opening a command-line file on POSIX: without blocking, so that a FIFO is refused rather
// than waited on.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/messages.hpp"
#include "base/status.hpp"
#include "input_file.hpp"

bool open_regular_file(const std::string& path, std::FILE*& file, std::uint64_t& size, std::string& error) {
  // O_NONBLOCK makes opening a FIFO return at once; the type is then checked on the descriptor
  // itself, so the file checked is the one read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = status_text(status_from_system(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // The message is built before close, which may overwrite errno.
    error = status_text(status_from_system(errno));
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = text(S_ISDIR(st.st_mode) ? Msg::input_directory : Msg::input_not_regular);
    ::close(fd);
    return false;
  }
  // On success the stream owns the descriptor, and fclose releases both; until then each failure
  // closes fd itself.
  file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    error = status_text(status_from_system(errno));
    ::close(fd);
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}
