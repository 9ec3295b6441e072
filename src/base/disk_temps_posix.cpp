// Stale temporaries on POSIX systems: a temporary is its writer's while the writer holds the
// lock of its first byte (an open file description lock, as zuraded.lock is locked, and the
// lock that Wine's LockFileEx takes for the Win32 writers).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/disk.hpp"
#include "base/disk_temps.hpp"

namespace {

struct SplitPath {
  std::string dir;
  std::string name;
};

SplitPath split(const std::string& system_path) {
  const std::size_t slash = system_path.rfind('/');
  if (slash == std::string::npos) return {".", system_path};
  return {slash == 0 ? "/" : system_path.substr(0, slash), system_path.substr(slash + 1)};
}

// The plain file at path (the system's form), opened without following a link and without
// waiting on anything that is not a plain file; -1 when it is not one or cannot be opened.
int open_plain(const std::string& path, int access) {
  int fd;
  do {
    fd = ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The file `name` at path (the system's form), beside the target named target_name.
DiskTemp state_of(const std::string& path, const std::string& name, const std::string& target_name) {
  if (disk_temp_process(name, target_name) <= 0) return DiskTemp::not_one;
  // A link or a folder of that name is not one of ours; lstat never follows a link.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DiskTemp::not_one;
  const int fd = open_plain(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? DiskTemp::not_one : DiskTemp::running;  // unknown: kept
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  const bool asked = ::fcntl(fd, F_OFD_GETLK, &range) == 0;
  ::close(fd);
  return !asked || range.l_type != F_UNLCK ? DiskTemp::running : DiskTemp::stale;
}

// Removes the temporary at path when no writer holds it: under its lock, so that two sweeps
// never both take it, and only the very file that was locked.
Status remove_if_free(const std::string& path) {
  const int fd = open_plain(path, O_RDWR);
  if (fd < 0) return status_last_error();
  Status s = disk_lock_try(fd);
  struct stat open_st, path_st;
  if (s.ok() && (::fstat(fd, &open_st) != 0 || ::lstat(path.c_str(), &path_st) != 0 ||
                 open_st.st_dev != path_st.st_dev || open_st.st_ino != path_st.st_ino))
    s = status_of(StatusCode::other);
  if (s.ok() && ::unlink(path.c_str()) != 0) s = status_last_error();  // unlink never follows a link
  ::close(fd);
  return s;
}

}  // namespace

void disk_remove_stale_temporaries(const Text& path) {
  const SplitPath target = split(disk_system_path(path));
  DIR* d = ::opendir(target.dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string p = target.dir + "/" + e->d_name;
    if (state_of(p, e->d_name, target.name) == DiskTemp::stale) stale.push_back(p);
  }
  ::closedir(d);
  for (const std::string& p : stale) remove_if_free(p);
}

DiskTemp disk_temp_state(const Text& target, const Text& temp) {
  const std::string path = disk_system_path(temp);
  return state_of(path, split(path).name, split(disk_system_path(target)).name);
}

Status disk_remove_stale_temporary(const Text& target, const Text& temp) {
  switch (disk_temp_state(target, temp)) {
    case DiskTemp::stale:
      return remove_if_free(disk_system_path(temp));
    case DiskTemp::running:
      return status_of(StatusCode::in_use);
    case DiskTemp::not_one:
      break;
  }
  return status_of(StatusCode::other);
}
