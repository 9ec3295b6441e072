// Runs a built program as a process through the shell and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

struct ProcessRun {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;  // standard output (and standard error, when merged)
  std::string err;  // standard error, when kept apart
};

enum class ErrorStream { apart, merged };

// Runs program (a path in the build's own form) with args, each passed as one argument and
// protected from the shell ('$' as in data\B$\DAYSTAT, spaces). What the Windows runtime writes
// with CR LF comes back with LF.
ProcessRun run_process(const std::string& program, const std::vector<std::string>& args,
                       ErrorStream error = ErrorStream::apart);

#ifndef _WIN32
// Starts program with args in the background, its output and errors in the file out (a
// system path); the process id, 0 on failure. The caller waits for it (waitpid).
int spawn_process(const std::string& program, const std::vector<std::string>& args, const std::string& out);
#endif

// The words of an option text, split at spaces ("--server a/b" is two arguments).
std::vector<std::string> split_words(const std::string& text);

// A path that the build gave in its own form, as this platform's shell and runtime take it.
std::string native_path(std::string path);

// The whole file at path (in the build's own form); empty when it cannot be read.
std::string read_native_file(const std::string& path);

// Process ids, for the names of the file replacement's temporaries: of a process that has
// ended, of this process, and of another process that is running.
unsigned long ended_process_id();
unsigned long this_process_id();
unsigned long other_running_process_id();

// Whether the file at path (the build's own form) is open: by this process (POSIX), by any
// process (Win32). For tests that catch a file left open.
bool file_is_open(const std::string& path);
