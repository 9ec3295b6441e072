// Why an operation on the system failed: the few kinds that callers tell apart, with the
// system's own error number (errno, GetLastError) for whoever reports it. Below the
// routines that give false, 0 or -1, a Status carries that reason up to the caller that
// reports it.
#pragma once

#include <string>

#include "base/messages.hpp"

enum class StatusCode {
  ok,
  not_found,     // the file or a directory of its path does not exist
  denied,        // no permission, read-only file or file system
  in_use,        // another program holds the file (or the lock)
  no_space,      // the disk or the quota is full
  refused_link,  // the path is a symbolic link or another reparse point: nothing written
  exists,        // a file that was to be created is already there
  not_a_file,    // a directory, a pipe or a device where a plain disk file was wanted
  other,
};

struct Status {
  StatusCode code = StatusCode::ok;
  int system_error = 0;  // errno or GetLastError(); 0 when the system gave none
  bool ok() const { return code == StatusCode::ok; }
};

inline Status status_ok() { return {}; }
inline Status status_of(StatusCode code, int system_error = 0) { return {code, system_error}; }
// The kind of a system error number (errno on POSIX, a GetLastError value on Win32); 0 is
// taken as an error of unknown kind, never as success.
Status status_from_system(int system_error);
// The calling thread's last system error (errno, GetLastError()).
Status status_last_error();

// A short reason in the language in force (or the one given): "no space left on the disk".
const char* status_reason(StatusCode code);
const char* status_reason(StatusCode code, Language language);
// The reason with the system's number when there is one: "no space left on the disk
// (system error 28)".
std::string status_text(const Status& status);
std::string status_text(const Status& status, Language language);
