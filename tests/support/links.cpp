// Links and pipes for the tests: natively through the system, under Wine through Wine's own
// exports (the Unix path of a DOS path, a Unix program run and waited for).
#include "support/links.hpp"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// Runs a Unix program with the Unix paths of the arguments that are DOS paths.
bool run_unix(const char* program, const std::vector<std::string>& flags, const std::vector<std::string>& paths) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  using Spawn = LONG(CDECL*)(char* const argv[], int wait);
  const auto unix_name =
      reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  const auto spawn = reinterpret_cast<Spawn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
  if (unix_name == nullptr || spawn == nullptr) return false;  // not Wine
  std::vector<std::string> args = {program};
  args.insert(args.end(), flags.begin(), flags.end());
  for (const std::string& p : paths) {
    const int n = MultiByteToWideChar(CP_ACP, 0, p.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, p.c_str(), -1, wide.data(), n);
    char* unix_path = unix_name(wide.c_str());
    if (unix_path == nullptr) return false;
    args.push_back(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return spawn(argv.data(), TRUE) == 0;
}

}  // namespace

bool make_symlink(const std::string& target, const std::string& link) {
  return run_unix("ln", {"-s"}, {target, link});
}

bool make_hard_link(const std::string& existing, const std::string& link) {
  return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0 || run_unix("ln", {}, {existing, link});
}

bool make_fifo(const std::string& path) { return run_unix("mkfifo", {}, {path}); }

bool remove_fifo(const std::string& path) { return run_unix("rm", {"-f"}, {path}); }

bool remove_tree_from_linux(const std::string& path) { return run_unix("rm", {"-rf"}, {path}); }

#else

bool make_symlink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool make_hard_link(const std::string& existing, const std::string& link) {
  return ::link(existing.c_str(), link.c_str()) == 0;
}

bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool remove_fifo(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool remove_tree_from_linux(const std::string&) { return false; }

#endif
