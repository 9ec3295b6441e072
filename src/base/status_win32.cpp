// Status kinds of Win32 error codes.
#include <windows.h>

#include "base/status.hpp"

namespace {
// Not in every SDK's headers.
constexpr DWORD k_error_stopped_on_symlink = 681;
constexpr DWORD k_error_disk_quota_exceeded = 1295;
}  // namespace

// The cast matches the unsigned type of the error constants; the Status keeps the number as the
// int it came as. 0 has no case and ends as other, so the result is never ok.
Status status_from_system(int system_error) {
  switch (static_cast<DWORD>(system_error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return {StatusCode::not_found, system_error};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return {StatusCode::denied, system_error};
    case ERROR_SHARING_VIOLATION:
    // What LockFileEx gives when it may not wait and the range is held. RunLock::acquire goes on
    // trying only while the kind is in_use.
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return {StatusCode::in_use, system_error};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case k_error_disk_quota_exceeded:
      return {StatusCode::no_space, system_error};
    case ERROR_CANT_RESOLVE_FILENAME:
    case k_error_stopped_on_symlink:
      return {StatusCode::refused_link, system_error};
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return {StatusCode::exists, system_error};
    default:
      return {StatusCode::other, system_error};
  }
}

// Call it right after the failure: a later API call on this thread may replace the code.
Status status_last_error() { return status_from_system(static_cast<int>(GetLastError())); }
