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

}  // namespace

void disk_remove_stale_temporaries(const Text& path) {
  // The last backslash that is a unit of its own: a GBK trail byte may be 0x5C too.
  const int slash = text_find_last(path, "\\", false);
  const Text dir = slash > 0 ? text_left(path, slash - 1) : Text(".");
  const Text name = slash > 0 ? text_mid(path, slash + 1, text_length(path)) : path;
  if (name.empty()) return;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(text_join({dir, "\\", name, ".*.tmp"}).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<Text> stale;
  const long long self = GetCurrentProcessId();
  do {
    // The pattern also matches short names: the long name is what counts.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const long long pid = disk_temp_process(found.cFileName, name);
    if (pid > 0 && pid != self && !process_running(pid))
      stale.push_back(text_join({dir, "\\", found.cFileName}));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  for (const Text& p : stale) DeleteFileA(p.c_str());
}
