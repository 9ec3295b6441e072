// Opening a command-line file on Win32: a disk file only (no console, device or pipe).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "base/messages.hpp"
#include "base/status.hpp"
#include "input_file.hpp"

bool open_regular_file(const std::string& path, std::FILE*& file, std::uint64_t& size, std::string& error) {
  // Directories are told apart first because CreateFileA, called without backup semantics, would
  // only report access denied. If the attributes cannot be had, the open below supplies the
  // reason.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = text(Msg::input_directory);
    return false;
  }
  // Full sharing lets other programs go on writing, renaming or deleting the file meanwhile.
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = status_text(status_last_error());
    return false;
  }
  LARGE_INTEGER length;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) {
    error = text(Msg::input_not_regular);
    CloseHandle(h);
    return false;
  }
  // On success fd owns the handle, so the later failure path calls only _close; CloseHandle as
  // well would close it twice. Binary mode keeps byte counts equal to the size.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    error = text(Msg::input_cannot_open);
    return false;
  }
  file = _fdopen(fd, "rb");
  if (file == nullptr) {
    _close(fd);
    error = text(Msg::input_cannot_open);
    return false;
  }
  size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}
