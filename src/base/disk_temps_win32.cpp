// Stale temporaries on Win32: a process is running while its object is not signalled, and a
// temporary that its writer still holds cannot be deleted (it is opened without sharing).
#include <windows.h>

#include <vector>

#include "base/disk_temps.hpp"

namespace {

bool process_running(long long pid) {
  if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // Refused: it exists, belonging to someone else.
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

struct SplitPath {
  Text dir;
  Text name;
};

SplitPath split(const Text& path) {
  // The last backslash that is a unit of its own: a GBK trail byte may be 0x5C too.
  const int slash = text_find_last(path, "\\", false);
  if (slash <= 0) return {".", path};
  return {text_left(path, slash - 1), text_mid(path, slash + 1, text_length(path))};
}

// Whether some handle has the file open: one that shares nothing is refused then.
bool open_elsewhere(const Text& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
}

// The file `name` (attributes as found) beside the target named target_name.
DiskTemp state_of(const Text& name, DWORD attributes, const Text& target_name) {
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return DiskTemp::not_one;
  const long long pid = disk_temp_process(name, target_name);
  if (pid <= 0 || pid == GetCurrentProcessId()) return DiskTemp::not_one;
  return process_running(pid) ? DiskTemp::running : DiskTemp::stale;
}

}  // namespace

void disk_remove_stale_temporaries(const Text& path) {
  const SplitPath target = split(path);
  if (target.name.empty()) return;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(text_join({target.dir, "\\", target.name, ".*.tmp"}).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<Text> stale;
  do {
    // The pattern also matches short names: the long name is what counts.
    if (state_of(found.cFileName, found.dwFileAttributes, target.name) == DiskTemp::stale)
      stale.push_back(text_join({target.dir, "\\", found.cFileName}));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // A temporary still open is not deleted: its writer opened it without sharing.
  for (const Text& p : stale) DeleteFileA(p.c_str());
}

DiskTemp disk_temp_state(const Text& target, const Text& temp) {
  const DWORD attributes = GetFileAttributesA(temp.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return DiskTemp::not_one;
  const DiskTemp state = state_of(split(temp).name, attributes, split(target).name);
  return state == DiskTemp::stale && open_elsewhere(temp) ? DiskTemp::running : state;
}

Status disk_remove_stale_temporary(const Text& target, const Text& temp) {
  switch (disk_temp_state(target, temp)) {
    case DiskTemp::stale:
      return DeleteFileA(temp.c_str()) ? status_ok() : status_last_error();
    case DiskTemp::running:
      return status_of(StatusCode::in_use);
    case DiskTemp::not_one:
      break;
  }
  return status_of(StatusCode::other);
}
