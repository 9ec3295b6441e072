// Stale temporaries on POSIX systems: a process is running while kill(pid, 0) finds it.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "base/disk.hpp"
#include "base/disk_temps.hpp"

namespace {

bool process_running(long long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

struct SplitPath {
  std::string dir;
  std::string name;
};

SplitPath split(const std::string& system_path) {
  const std::size_t slash = system_path.rfind('/');
  if (slash == std::string::npos) return {".", system_path};
  return {slash == 0 ? "/" : system_path.substr(0, slash), system_path.substr(slash + 1)};
}

// The file `name` at path (the system's form), beside the target named target_name.
DiskTemp state_of(const std::string& path, const std::string& name, const std::string& target_name) {
  const long long pid = disk_temp_process(name, target_name);
  if (pid <= 0 || pid == ::getpid()) return DiskTemp::not_one;
  // A link or a folder of that name is not one of ours; lstat never follows a link.
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return DiskTemp::not_one;
  return process_running(pid) ? DiskTemp::running : DiskTemp::stale;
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
  for (const std::string& p : stale) ::unlink(p.c_str());  // unlink never follows a link
}

DiskTemp disk_temp_state(const Text& target, const Text& temp) {
  const std::string path = disk_system_path(temp);
  return state_of(path, split(path).name, split(disk_system_path(target)).name);
}

Status disk_remove_stale_temporary(const Text& target, const Text& temp) {
  switch (disk_temp_state(target, temp)) {
    case DiskTemp::stale:
      return ::unlink(disk_system_path(temp).c_str()) == 0 ? status_ok() : status_last_error();
    case DiskTemp::running:
      return status_of(StatusCode::in_use);
    case DiskTemp::not_one:
      break;
  }
  return status_of(StatusCode::other);
}
