// Status kinds of errno values.
#include <errno.h>

#include "base/status.hpp"

// Sorts errno values into the kinds of StatusCode and keeps the number beside the kind. A number
// without a case, 0 included, becomes other, so the result is never ok.
Status status_from_system(int system_error) {
  switch (system_error) {
    case ENOENT:
    case ENOTDIR:
      return {StatusCode::not_found, system_error};
    case EACCES:
    case EPERM:
    case EROFS:
      return {StatusCode::denied, system_error};
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return {StatusCode::in_use, system_error};
    case ENOSPC:
    case EDQUOT:
      return {StatusCode::no_space, system_error};
    case ELOOP:  // what O_NOFOLLOW gives for a link
      return {StatusCode::refused_link, system_error};
    case EEXIST:
      return {StatusCode::exists, system_error};
    default:
      return {StatusCode::other, system_error};
  }
}

// Call it right after the failure, before another library call changes errno.
Status status_last_error() { return status_from_system(errno); }
