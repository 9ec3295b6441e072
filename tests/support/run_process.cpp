// Running a built program for tests: one command line for the shell, output through files of
// a temporary directory.
#include "support/run_process.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds one shell command line from a program and its arguments, runs it with std::system, and
// reads the output back from files in a TempDir that lives as long as the call. On Windows the
// program path goes through native_path and the output through plain_line_ends, so that tests can
// compare the same text on both platforms. Beside this stand a POSIX background start that needs
// no shell, and small probes for process ids and open files, each with a Win32 and a POSIX branch.
extern char** environ;
#endif

namespace {

// One argument for the shell, taken literally.
std::string quote(const std::string& arg) {
#ifdef _WIN32
  return "\"" + arg + "\"";
#else
  std::string out = "'";
  for (const char ch : arg) {
    if (ch == '\'') {
      // A single-quoted shell string cannot hold a single quote, so this closes the string, adds
      // an escaped quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
#endif
}

#ifdef _WIN32
// The Windows runtime writes text streams with CR LF.
std::string plain_line_ends(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR or one at the
    // very end stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}
#endif

}  // namespace

std::string native_path(std::string path) {
#ifdef _WIN32
  // Must come before the loop, which would turn the leading slash it looks for: /tmp/x becomes
  // Z:/tmp/x, then Z:\tmp\x. A relative path gets no drive.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Wine maps Z: to the root
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
#endif
  return path;
}

#ifndef _WIN32
int spawn_process(const std::string& program, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> words = args;
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  // The pointers are taken only once words is complete; a later insert could move the strings and
  // leave argv dangling.
  for (std::string& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so descriptor 1 is already the file when 2
  // becomes its copy. Both share one file offset and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // The result is an error number, and pid is unspecified after a failure, hence the reset to 0.
  // The program is taken as a path; PATH is not searched.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return static_cast<int>(pid);
}
#endif

std::string read_native_file(const std::string& path) {
  std::ifstream in(native_path(path), std::ios::binary);
  std::ostringstream s;
  // Inserting no characters only sets failbit on s, so a missing or empty file gives an empty
  // string.
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  // Runs of whitespace count as one break, so doubled or trailing spaces give no empty words.
  // Quotes have no special meaning here.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

ProcessRun run_process(const std::string& program, const std::vector<std::string>& args, ErrorStream error) {
  TempDir capture;
  const std::string out = capture.join("\\out.txt");
  const std::string err = capture.join("\\err.txt");
  // The program's path stays unquoted so that cmd.exe keeps the quotes of the arguments.
  std::string command = native_path(program);
  for (const std::string& a : args) command += " " + quote(a);
  // The shell applies redirections from left to right: 2>&1 has to follow the one for standard
  // output, or errors would go to the caller's output instead of the file.
  command += " > " + quote(out) + (error == ErrorStream::merged ? " 2>&1" : " 2> " + quote(err));
  ProcessRun run;
#ifdef _WIN32
  run.status = std::system(command.c_str());
#else
  const int raw = std::system(command.c_str());
  // On POSIX, system returns a wait status: exit code 3 arrives as 768 on Linux and is unpacked to
  // 3.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  run.out = capture.read("\\out.txt");
  if (error == ErrorStream::apart) run.err = capture.read("\\err.txt");
#ifdef _WIN32
  run.out = plain_line_ends(run.out);
  run.err = plain_line_ends(run.err);
#endif
  return run;
}

unsigned long ended_process_id() {
#ifdef _WIN32
  // Ids are multiples of 4 handed out from the bottom: this one is never in use.
  return 0xFFFFFFFCul;
#else
  const pid_t child = fork();
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed twice.
  if (child == 0) _exit(0);
  int status = 0;
  // Until it is waited for, the ended child stays a zombie and its id still counts as existing.
  waitpid(child, &status, 0);
  return static_cast<unsigned long>(child);
#endif
}
unsigned long this_process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}
unsigned long other_running_process_id() {
#ifdef _WIN32
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 p{};
  // Process32First fails unless the size is filled in.
  p.dwSize = sizeof p;
  unsigned long found = 0;
  for (BOOL more = Process32First(snapshot, &p); more && found == 0; more = Process32Next(snapshot, &p)) {
    if (p.th32ProcessID != 0 && p.th32ProcessID != GetCurrentProcessId()) found = p.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
#else
  return static_cast<unsigned long>(getppid());
#endif
}

bool file_is_open(const std::string& path) {
#ifdef _WIN32
  // Another open shares reading, so an open that shares nothing is refused while it lasts.
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Other failures, such as a missing file, give false.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
#else
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return false;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return false;
  bool open = false;
  while (const dirent* e = readdir(d)) {
    struct stat st;
    const std::string fd = std::string("/proc/self/fd/") + e->d_name;
    // Device and inode are compared rather than names, so a file opened through a link or another
    // spelling of its path is found too.
    if (e->d_name[0] != '.' && stat(fd.c_str(), &st) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino)
      open = true;
  }
  closedir(d);
  return open;
#endif
}
