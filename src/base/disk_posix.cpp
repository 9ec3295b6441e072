// Disk files on POSIX systems. Paths arrive in the core's form; GBK names are stored under
// their UTF-8 form, as Wine stores them under a Chinese UTF-8 locale, so that both see the
// same files.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "base/disk.hpp"
#include "base/disk_temps.hpp"
#include "base/encoding.hpp"

namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

int open_path(const Text& path, int flags, mode_t mode = 0) {
  const std::string sys = disk_system_path(path);
  int fd;
  do {
    fd = ::open(sys.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all n bytes at the descriptor's offset; a short write is followed by another, which
// then reports why the rest could not be written.
Status write_all(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return status_last_error();
    }
    if (w == 0) return status_of(StatusCode::other);
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return status_ok();
}

Status write_parts(int fd, std::initializer_list<ByteSpan> parts) {
  for (const ByteSpan& p : parts) {
    if (p.size == 0) continue;
    const Status s = write_all(fd, p.data, p.size);
    if (!s.ok()) return s;
  }
  return status_ok();
}

std::atomic<unsigned> g_temp_counter{0};

// A core path (GBK, backslashes) in the system's form: GBK names as UTF-8, backslashes as
// slashes.
std::string mapped_path(std::string_view path) {
  std::string out;
  if (is_ascii(path) || !gbk_to_utf8(path, out)) {
    // Not GBK: the bytes as they are, a backslash being a separator only where it is not
    // the second byte of a double-byte unit.
    out = path;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (static_cast<unsigned char>(out[i]) >= 0x80) {
        ++i;
      } else if (out[i] == '\\') {
        out[i] = '/';
      }
    }
    return out;
  }
  // UTF-8 never has a backslash inside a multi-byte sequence.
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// The run directory in the core's form and as the system spells it; never destroyed, so
// that a thread still running at exit can use it.
struct RunDirectory {
  std::mutex mutex;
  Text core;
  std::string system;  // empty: not known, the whole path is mapped
};
RunDirectory& run_dir() {
  static RunDirectory* d = new RunDirectory;
  return *d;
}

// The folder of a path in the system's form.
std::string folder_of(const std::string& system_path) {
  const std::size_t slash = system_path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : system_path.substr(0, slash);
}

// The lock's range: the file's first byte, for writing.
struct flock first_byte_lock() {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

}  // namespace

void disk_set_run_directory(const Text& core_dir, const std::string& system_dir) {
  RunDirectory& d = run_dir();
  std::lock_guard lock(d.mutex);
  d.core = system_dir.empty() ? Text() : core_dir;
  d.system = system_dir;
}

std::string disk_system_path(const Text& path) {
  RunDirectory& d = run_dir();
  {
    // Below the run directory only the relative part is mapped: the directory's own name
    // (which may hold a backslash or bytes of no encoding) reaches the system as it was given.
    std::lock_guard lock(d.mutex);
    const std::size_t n = d.core.size();
    if (n > 0 && path.compare(0, n, d.core) == 0 && (path.size() == n || path[n] == '\\')) {
      return d.system + mapped_path(std::string_view(path).substr(n));
    }
  }
  return mapped_path(path);
}

Text disk_core_path(const std::string& system_path) {
  Text out;
  if (is_ascii(system_path) || !utf8_to_gbk(system_path, out)) return system_path;
  return out;
}

Status disk_open_existing(const Text& path, DiskFile& out) {
  const int fd = open_path(path, O_RDWR | O_NOFOLLOW);
  out = fd < 0 ? k_no_disk_file : fd;
  return fd < 0 ? status_last_error() : status_ok();
}

Status disk_create_new(const Text& path, DiskFile& out) {
  // O_EXCL fails on anything already there, a dangling link included, and closes the gap
  // between a check for the file and its creation.
  const int fd = open_path(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  out = fd < 0 ? k_no_disk_file : fd;
  return fd < 0 ? status_last_error() : status_ok();
}

Status disk_remove_created(DiskFile, const Text& path) {
  return ::unlink(disk_system_path(path).c_str()) == 0 ? status_ok() : status_last_error();
}

std::int64_t disk_read_at(DiskFile f, std::int64_t offset, void* buffer, std::int64_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(static_cast<int>(f), out + done, static_cast<std::size_t>(n - done),
                              static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

Status disk_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::int64_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(static_cast<int>(f), in + done, static_cast<std::size_t>(n - done),
                               static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return status_last_error();
    }
    if (w == 0) return status_of(StatusCode::other);
    done += w;
  }
  return status_ok();
}

// The descriptor's own offset is never used (reads and writes name theirs), so seeking to
// the end is a free way to learn the length, and cheaper than fstat.
std::int64_t disk_length(DiskFile f) { return ::lseek(static_cast<int>(f), 0, SEEK_END); }

Status disk_set_length(DiskFile f, std::int64_t length) {
  int r;
  do {
    r = ::ftruncate(static_cast<int>(f), static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? status_ok() : status_last_error();
}

void disk_close(DiskFile f) { ::close(static_cast<int>(f)); }

Status disk_write_whole(const Text& path, std::initializer_list<ByteSpan> parts) {
  const int fd = open_path(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (fd < 0) return status_last_error();
  Status s = write_parts(fd, parts);
  if (::close(fd) != 0 && s.ok()) s = status_last_error();
  return s;
}

Status disk_replace_begin(const Text& path, DiskReplacement& out) {
  out = DiskReplacement{};
  out.target = disk_system_path(path);
  disk_remove_stale_temporaries(path);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    out.temp =
        disk_temp_name(out.target, static_cast<unsigned long>(::getpid()), g_temp_counter.fetch_add(1));
    do {
      fd = ::open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) return status_last_error();
    if (fd < 0) continue;
    // Held from here to the rename: the lock is what tells every build that the writer of
    // this temporary runs. Another's sweep may have taken it or removed the file between the
    // create and the lock; then the next name.
    struct stat st;
    if (!disk_lock_try(fd).ok() || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return status_of(StatusCode::exists, EEXIST);
  out.file = fd;
  return status_ok();
}

Status disk_replace_commit(DiskReplacement& r) {
  const int fd = static_cast<int>(r.file);
  r.file = k_no_disk_file;
  Status s = ::fsync(fd) == 0 ? status_ok() : status_last_error();
  // Renamed while still open and locked, so that no sweep takes it for a leftover first;
  // rename replaces a link at the target, never what it points to.
  if (s.ok() && ::rename(r.temp.c_str(), r.target.c_str()) != 0) s = status_last_error();
  if (!s.ok()) ::unlink(r.temp.c_str());
  ::close(fd);  // what it could report of the writes, fsync has
  if (!s.ok()) return s;
  // The rename itself reaches the disk with the directory.
  const int dir_fd = ::open(folder_of(r.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return status_ok();
}

void disk_replace_abort(DiskReplacement& r) {
  if (r.file == k_no_disk_file) return;
  ::unlink(r.temp.c_str());  // before the lock goes with the close
  ::close(static_cast<int>(r.file));
  r.file = k_no_disk_file;
}

Status disk_replace_whole(const Text& path, std::initializer_list<ByteSpan> parts) {
  DiskReplacement r;
  const Status begun = disk_replace_begin(path, r);
  if (!begun.ok()) return begun;
  const Status written = write_parts(static_cast<int>(r.file), parts);
  if (!written.ok()) {
    disk_replace_abort(r);
    return written;
  }
  return disk_replace_commit(r);
}

bool disk_read_whole(const Text& path, std::string& bytes) {
  bytes.clear();
  const int fd = open_path(path, O_RDONLY);
  if (fd < 0) return false;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    const ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (r == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(r));
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool disk_exists(const Text& path) {
  struct stat st;
  return ::stat(disk_system_path(path).c_str(), &st) == 0;
}

std::int64_t disk_size(const Text& path) {
  struct stat st;
  if (::stat(disk_system_path(path).c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(st.st_size) & 0xFFFFFFFFu);
}

Status disk_lock_open(const Text& path, DiskFile& out) {
  out = k_no_disk_file;
  // O_NONBLOCK: a pipe or a device in the file's place is opened without waiting, then
  // refused; it takes no lock the other writers would see.
  const int fd = open_path(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return status_last_error();
  struct stat st;
  const Status why = ::fstat(fd, &st) != 0 ? status_last_error()
                     : S_ISREG(st.st_mode) ? status_ok()
                                           : status_of(StatusCode::not_a_file);
  if (!why.ok()) {
    ::close(fd);
    return why;
  }
  out = fd;
  return status_ok();
}

// A record lock of the file's first byte, the one that the Win32 build locks with LockFileEx:
// Wine turns that call into a record lock of the same byte, so the native tool and the
// Win32 programs under Wine (zuraded.exe, the plug-in) exclude each other. It is an open
// file description lock: like the Win32 lock it belongs to this open of the file, so two
// opens in one process exclude each other as two processes do, and closing another
// descriptor of the file gives nothing back.
Status disk_lock_try(DiskFile f) {
  struct flock range = first_byte_lock();
  int r;
  do {
    r = ::fcntl(static_cast<int>(f), F_OFD_SETLK, &range);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return status_ok();
  // A conflict is EAGAIN or EACCES, as the system chooses: both mean held by another.
  if (errno == EAGAIN || errno == EACCES) return status_from_system(EWOULDBLOCK);
  return status_last_error();
}

Status disk_lock_probe(const Text& path) {
  const std::string system = disk_system_path(path);
  struct stat st;
  if (::lstat(system.c_str(), &st) != 0) {
    if (errno != ENOENT) return status_last_error();
    // Missing: the first lock makes it, so its folder must take a new file.
    return ::access(folder_of(system).c_str(), W_OK | X_OK) == 0 ? status_ok() : status_last_error();
  }
  if (S_ISLNK(st.st_mode)) return status_from_system(ELOOP);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return status_of(StatusCode::not_a_file);
  const int fd = open_path(path, O_RDWR | O_NOFOLLOW);
  if (fd < 0) return status_last_error();
  struct flock range = first_byte_lock();
  const int r = ::fcntl(fd, F_OFD_GETLK, &range);
  const Status why = r == 0 ? status_ok() : status_last_error();
  ::close(fd);
  if (!why.ok()) return why;
  return range.l_type == F_UNLCK ? status_ok() : status_from_system(EWOULDBLOCK);
}

Status disk_rename(const Text& from, const Text& to) {
  return ::rename(disk_system_path(from).c_str(), disk_system_path(to).c_str()) == 0 ? status_ok()
                                                                                     : status_last_error();
}

DiskKind disk_kind(const Text& path) {
  struct stat st;
  if (::lstat(disk_system_path(path).c_str(), &st) != 0) return DiskKind::missing;
  if (S_ISREG(st.st_mode)) return DiskKind::file;
  if (S_ISDIR(st.st_mode)) return DiskKind::directory;
  if (S_ISLNK(st.st_mode)) return DiskKind::link;
  return DiskKind::other;
}

Status disk_open_read(const Text& path, DiskFile& out) {
  out = k_no_disk_file;
  // O_NONBLOCK: a FIFO is opened without waiting for a writer, and then refused.
  const int fd = open_path(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return status_last_error();
  struct stat st;
  Status s = status_ok();
  if (::fstat(fd, &st) != 0) {
    s = status_last_error();
  } else if (!S_ISREG(st.st_mode)) {
    s = status_of(StatusCode::not_a_file);
  }
  if (!s.ok()) {
    ::close(fd);
    return s;
  }
  out = fd;
  return status_ok();
}

bool disk_is_plain_file(DiskFile f) {
  struct stat st;
  return ::fstat(static_cast<int>(f), &st) == 0 && S_ISREG(st.st_mode);
}

bool disk_same_file(DiskFile f, const Text& path) {
  struct stat open_st, path_st;
  return ::fstat(static_cast<int>(f), &open_st) == 0 &&
         ::stat(disk_system_path(path).c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
         open_st.st_ino == path_st.st_ino;
}

namespace {

DiskFileId id_of(const struct stat& st) {
  DiskFileId id;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  id.links = static_cast<std::uint32_t>(st.st_nlink);
  return id;
}

}  // namespace

bool disk_file_id(const Text& path, DiskFileId& out) {
  struct stat st;
  if (::stat(disk_system_path(path).c_str(), &st) != 0) return false;
  out = id_of(st);
  return true;
}

bool disk_open_file_id(DiskFile f, DiskFileId& out) {
  struct stat st;
  if (::fstat(static_cast<int>(f), &st) != 0) return false;
  out = id_of(st);
  return true;
}

std::vector<DiskFileId> disk_folder_ids(const Text& path) {
  std::vector<DiskFileId> ids;
  // The real path of the nearest folder that is there: its folders are the ones the path
  // lies in, whatever links and ".." it went through.
  std::string folder = folder_of(disk_system_path(path));
  char* real = nullptr;
  for (;;) {
    real = ::realpath(folder.c_str(), nullptr);
    if (real != nullptr || folder == "/" || folder == ".") break;
    folder = folder_of(folder);
  }
  if (real == nullptr) return ids;
  std::string at = real;
  ::free(real);
  for (;;) {
    struct stat st;
    if (::stat(at.c_str(), &st) == 0) ids.push_back(id_of(st));
    if (at == "/") break;
    at = folder_of(at);
  }
  return ids;
}

Text disk_full_path(const Text& path) { return path; }
