// Temporary directories for tests. Paths are mapped here on their own, not through the code
// under test: on POSIX backslashes become slashes and GBK names their UTF-8 form, as Wine
// stores them.
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/links.hpp"

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#include <process.h>
#else
#include <iconv.h>
#include <unistd.h>
#endif

namespace {

// Shared by all TempDirs of the process; being atomic, it gives different numbers to objects made
// on different threads. The process id in the name keeps processes running side by side apart.
std::atomic<unsigned> g_counter{0};

#ifdef _WIN32
constexpr char k_separator = '\\';
int make_dir(const std::string& p) { return _mkdir(p.c_str()); }
int process_id() { return _getpid(); }
std::string system_form(const std::string& p) { return p; }
#else
constexpr char k_separator = '/';
int make_dir(const std::string& p) { return mkdir(p.c_str(), 0777); }
int process_id() { return static_cast<int>(getpid()); }
// Converts first and replaces backslashes second: the second byte of a GBK character can equal a
// backslash, while in UTF-8 every byte of a non-ASCII character is 0x80 or above. If the
// conversion fails, the bytes are kept and only the slashes change.
std::string system_form(const std::string& p) {
  std::string out = p;
  bool ascii = true;
  for (unsigned char c : p) ascii = ascii && c < 0x80;
  if (!ascii) {
    iconv_t cd = iconv_open("UTF-8", "CP936");
    std::string converted(p.size() * 2 + 4, '\0');
    char* src = const_cast<char*>(p.data());
    std::size_t src_left = p.size();
    char* dst = converted.data();
    std::size_t dst_left = converted.size();
    if (cd != reinterpret_cast<iconv_t>(-1) &&
        iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) {
      // dst_left is the unused room: 4 GBK bytes get a buffer of 12, two Chinese characters fill 6
      // of it, and 6 remain after the cut.
      converted.resize(converted.size() - dst_left);
      out = converted;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}
#endif

}  // namespace

TempDir::TempDir() {
  std::error_code ec;
  const char* root_env = std::getenv("ZR_TEST_TMP");
  std::filesystem::path root = root_env != nullptr && *root_env != '\0'
                                   ? std::filesystem::path(root_env)
                                   : std::filesystem::temp_directory_path(ec);
  // Made absolute so that the paths still hold if a test changes the working directory.
  root = std::filesystem::absolute(root, ec);
  root.make_preferred();
  std::filesystem::create_directories(root, ec);
  const std::string base = root.string();
  // A folder left by an earlier process with the same id gives EEXIST, and the next counter value
  // is tried. Any other error would repeat for each name, so it aborts. Process 812 starts with
  // "t812-0".
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, "%ct%d-%u", k_separator, process_id(), g_counter.fetch_add(1));
    if (make_dir(base + name) == 0) {
      path_ = outer_ = base + name;
      return;
    }
    if (errno != EEXIST) {
      std::fprintf(stderr, "TempDir: cannot create %s%s\n", base.c_str(), name);
      std::abort();
    }
  }
}

TempDir::TempDir(const Text& name) : TempDir() {
  // join still uses the outer folder here, and its result becomes the new path_. outer_ stays as
  // it was, so the destructor removes the named folder together with its parent.
  path_ = join("\\" + name);
  if (make_dir(path_) != 0) {
    std::fprintf(stderr, "TempDir: cannot create %s\n", path_.c_str());
    std::abort();
  }
}

TempDir::~TempDir() {
  // The Linux-side removal returns false when not under Wine, and the standard one then does the
  // work. Its errors go into ec and are ignored, since a destructor must not throw.
  if (remove_tree_from_linux(outer_)) return;
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(outer_), ec);
}

// Plain concatenation, so relative must bring its own leading backslash: "\a\b" becomes "/a/b"
// under path_ on POSIX.
Text TempDir::join(const Text& relative) const { return path_ + system_form(relative); }

void TempDir::make_dirs(const Text& relative) const {
  const std::string full = join(relative);
  // Starts after the leading separator and makes a folder at each later separator and at the end:
  // "\a\b" makes a, then a\b. Results are ignored, because a folder that already exists also
  // reports failure.
  for (std::size_t i = path_.size() + 1; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == k_separator) {
      make_dir(full.substr(0, i));
    } else if (k_separator == '\\' && static_cast<unsigned char>(full[i]) >= 0x80) {
      ++i;  // a GBK character, whose second byte may be a backslash
    }
  }
}

void TempDir::write(const Text& relative, const std::string& bytes) const {
  std::FILE* f = std::fopen(join(relative).c_str(), "wb");
  if (f == nullptr) {
    // Marks the running test as failed but lets it go on, unlike the aborts in the constructors.
    ADD_FAILURE() << "TempDir: cannot write " << join(relative);
    return;
  }
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void TempDir::write_sparse(const Text& relative, std::uintmax_t size) const {
  // Creates the file or empties an old one, so that the resizing below starts from zero length and
  // no content has to be written.
  write(relative, "");
#ifdef _WIN32
  // Through the ANSI functions: std::filesystem takes a narrow path for UTF-8 here, and the
  // folder may be named in GBK.
  const HANDLE h = CreateFileA(join(relative).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  const bool sized = h != INVALID_HANDLE_VALUE && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!sized) ADD_FAILURE() << "TempDir: cannot size " << join(relative);
  return;
#endif
  std::error_code ec;
  std::filesystem::resize_file(std::filesystem::path(join(relative)), size, ec);
  if (ec) ADD_FAILURE() << "TempDir: cannot size " << join(relative) << ": " << ec.message();
}

std::string TempDir::read(const Text& relative) const {
  std::string bytes;
  std::FILE* f = std::fopen(join(relative).c_str(), "rb");
  // A file that cannot be opened reads the same as an empty one; exists tells them apart.
  if (f == nullptr) return bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

bool TempDir::exists(const Text& relative) const {
  struct stat st;
  // Folders count as existing too. On POSIX stat follows symbolic links, so a dangling link counts
  // as missing.
  return stat(join(relative).c_str(), &st) == 0;
}
