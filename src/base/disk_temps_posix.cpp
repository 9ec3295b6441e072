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

}  // namespace

void disk_remove_stale_temporaries(const Text& path) {
  const std::string target = disk_system_path(path);
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> stale;
  const long long self = ::getpid();
  while (const dirent* e = ::readdir(d)) {
    const long long pid = disk_temp_process(e->d_name, name);
    if (pid > 0 && pid != self && !process_running(pid)) stale.push_back(dir + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& p : stale) {
    // A link or a folder of that name is not one of ours; unlink never follows a link.
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(p.c_str());
  }
}
