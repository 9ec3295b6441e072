// Stale temporaries on Win32: a temporary is its writer's while the writer holds the lock of
// its first byte, as zuraded.lock is locked. Wine takes that lock as a record lock, which the
// native writers' locks meet; a Win32 writer also shares its temporary with no one.
#include <windows.h>

#include <vector>

#include "base/disk.hpp"
#include "base/disk_temps.hpp"

namespace {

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

// The plain disk file at path, never through a link; nullptr when it is not one. *held when
// it cannot be opened because its writer shares it with no one.
HANDLE open_plain(const Text& path, DWORD access, bool* held) {
  *held = false;
  const HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *held = GetLastError() == ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

// The file `name` at path, beside the target named target_name.
DiskTemp state_of(const Text& path, const Text& name, const Text& target_name) {
  if (disk_temp_process(name, target_name) <= 0) return DiskTemp::not_one;
  // A folder or a link of that name is not one of ours, even a link the system hides.
  if (disk_kind(path) != DiskKind::file) return DiskTemp::not_one;
  bool held = false;
  const HANDLE h = open_plain(path, GENERIC_READ, &held);
  if (h == nullptr) return held ? DiskTemp::running : DiskTemp::not_one;
  // Taken and given back at once: the only way Win32 has to ask.
  const DiskFile f = reinterpret_cast<DiskFile>(h);
  const bool free = disk_lock_try(f).ok();
  if (free) {
    OVERLAPPED ov{};
    UnlockFileEx(h, 0, 1, 0, &ov);
  }
  CloseHandle(h);
  return free ? DiskTemp::stale : DiskTemp::running;
}

// Removes the temporary at path when no writer holds it: under its lock, through the handle
// that holds it, so that only the very file that was locked goes.
Status remove_if_free(const Text& path) {
  bool held = false;
  const HANDLE h = open_plain(path, GENERIC_READ | DELETE, &held);
  if (h == nullptr) return held ? status_of(StatusCode::in_use, ERROR_SHARING_VIOLATION) : status_last_error();
  const DiskFile f = reinterpret_cast<DiskFile>(h);
  Status s = disk_lock_try(f);
  if (s.ok()) s = disk_remove_created(f, path);  // the file goes with the close
  CloseHandle(h);
  return s;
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
    const Text p = text_join({target.dir, "\\", found.cFileName});
    if (state_of(p, found.cFileName, target.name) == DiskTemp::stale) stale.push_back(p);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  for (const Text& p : stale) remove_if_free(p);
}

DiskTemp disk_temp_state(const Text& target, const Text& temp) {
  return state_of(temp, split(temp).name, split(target).name);
}

Status disk_remove_stale_temporary(const Text& target, const Text& temp) {
  switch (disk_temp_state(target, temp)) {
    case DiskTemp::stale:
      return remove_if_free(temp);
    case DiskTemp::running:
      return status_of(StatusCode::in_use);
    case DiskTemp::not_one:
      break;
  }
  return status_of(StatusCode::other);
}
