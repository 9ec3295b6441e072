// Disk files on Win32: the ANSI file functions, so that GBK paths reach the system as they
// are. Reads and writes name their offset through OVERLAPPED on a synchronous handle.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "base/disk.hpp"
#include "base/disk_temps.hpp"

namespace {

HANDLE as_handle(DiskFile f) { return reinterpret_cast<HANDLE>(f); }

OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return ov;
}

constexpr std::int64_t k_max_chunk = 1 << 30;

Status write_all(HANDLE h, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const DWORD chunk = static_cast<DWORD>(n < static_cast<std::size_t>(k_max_chunk) ? n : k_max_chunk);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return status_last_error();
    if (written == 0) return status_of(StatusCode::other);
    data += written;
    n -= written;
  }
  return status_ok();
}

Status write_parts(HANDLE h, std::initializer_list<ByteSpan> parts) {
  for (const ByteSpan& p : parts) {
    if (p.size == 0) continue;
    const Status s = write_all(h, p.data, p.size);
    if (!s.ok()) return s;
  }
  return status_ok();
}

// A path that names a reparse point (a symbolic link, a junction) is refused before any
// open, so that not even a create happens through it.
bool is_reparse_point(const Text& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens with FILE_FLAG_OPEN_REPARSE_POINT, so that a link is opened as itself rather than
// followed, and refuses the handle when it turns out to be one: a link put in place after
// the check above is refused too.
Status open_no_link(const Text& path, DWORD access, DWORD share, DWORD disposition, DiskFile& out) {
  out = k_no_disk_file;
  if (is_reparse_point(path)) return status_of(StatusCode::refused_link);
  const HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return status_last_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    return status_of(StatusCode::refused_link);
  }
  out = reinterpret_cast<DiskFile>(h);
  return status_ok();
}

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

std::string disk_system_path(const Text& path) { return path; }
Text disk_core_path(const std::string& system_path) { return system_path; }
void disk_set_run_directory(const Text&, const std::string&) {}

Status disk_open_existing(const Text& path, DiskFile& out) {
  return open_no_link(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                      out);
}

Status disk_create_new(const Text& path, DiskFile& out) {
  // CREATE_NEW fails on anything already there; DELETE lets a failed create be undone.
  return open_no_link(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW, out);
}

Status disk_remove_created(DiskFile f, const Text&) {
  // Through the handle: the file goes when it is closed, and no other file of that name can
  // be hit instead.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(as_handle(f), FileDispositionInfo, &disposition, sizeof disposition)
             ? status_ok()
             : status_last_error();
}

std::int64_t disk_read_at(DiskFile f, std::int64_t offset, void* buffer, std::int64_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (done < n) {
    const DWORD chunk = static_cast<DWORD>(n - done < k_max_chunk ? n - done : k_max_chunk);
    OVERLAPPED ov = at_offset(offset + done);
    DWORD got = 0;
    if (!ReadFile(as_handle(f), out + done, chunk, &got, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

Status disk_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::int64_t done = 0;
  while (done < n) {
    const DWORD chunk = static_cast<DWORD>(n - done < k_max_chunk ? n - done : k_max_chunk);
    OVERLAPPED ov = at_offset(offset + done);
    DWORD written = 0;
    if (!WriteFile(as_handle(f), in + done, chunk, &written, &ov)) return status_last_error();
    if (written == 0) return status_of(StatusCode::other);
    done += written;
  }
  return status_ok();
}

std::int64_t disk_length(DiskFile f) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(as_handle(f), &size)) return -1;
  return size.QuadPart;
}

Status disk_set_length(DiskFile f, std::int64_t length) {
  LARGE_INTEGER to;
  to.QuadPart = length;
  return SetFilePointerEx(as_handle(f), to, nullptr, FILE_BEGIN) && SetEndOfFile(as_handle(f))
             ? status_ok()
             : status_last_error();
}

void disk_close(DiskFile f) { CloseHandle(as_handle(f)); }

Status disk_write_whole(const Text& path, std::initializer_list<ByteSpan> parts) {
  DiskFile f = k_no_disk_file;
  const Status opened = open_no_link(path, GENERIC_WRITE, 0, CREATE_ALWAYS, f);
  if (!opened.ok()) return opened;
  Status s = write_parts(as_handle(f), parts);
  if (!CloseHandle(as_handle(f)) && s.ok()) s = status_last_error();
  return s;
}

Status disk_replace_begin(const Text& path, DiskReplacement& out) {
  out = DiskReplacement{};
  out.target = path;
  disk_remove_stale_temporaries(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    out.temp = disk_temp_name(path, GetCurrentProcessId(), g_temp_counter.fetch_add(1));
    // Shared with no one; DELETE for the rename and the removal through the handle.
    h = CreateFileA(out.temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return status_last_error();
    if (h == INVALID_HANDLE_VALUE) continue;
    // Held from here to the rename: the lock is what tells every build that the writer of
    // this temporary runs (a native sweep does not see share modes). Such a sweep may have
    // taken it or removed the file between the create and the lock; then the next name.
    BY_HANDLE_FILE_INFORMATION info;
    const DiskFile f = reinterpret_cast<DiskFile>(h);
    if (!disk_lock_try(f).ok() || !GetFileInformationByHandle(h, &info) || info.nNumberOfLinks == 0) {
      disk_remove_created(f, out.temp);
      CloseHandle(h);
      h = INVALID_HANDLE_VALUE;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return status_of(StatusCode::exists, ERROR_FILE_EXISTS);
  out.file = reinterpret_cast<DiskFile>(h);
  return status_ok();
}

namespace {

// Renames the open file over target (the ANSI code page's spelling) through its handle, so
// that it stays locked until it has its new name.
Status rename_open_file(HANDLE h, const std::string& target) {
  const int n = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
  if (n <= 0) return status_last_error();
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<std::size_t>(n) * sizeof(WCHAR));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>((n - 1) * sizeof(WCHAR));
  MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, info->FileName, n);
  return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))
             ? status_ok()
             : status_last_error();
}

}  // namespace

Status disk_replace_commit(DiskReplacement& r) {
  const HANDLE h = as_handle(r.file);
  r.file = k_no_disk_file;
  Status s = FlushFileBuffers(h) ? status_ok() : status_last_error();
  // Fails while another process holds the target without FILE_SHARE_DELETE; the target
  // then stays as it was.
  if (s.ok()) s = rename_open_file(h, r.target);
  if (!s.ok()) disk_remove_created(reinterpret_cast<DiskFile>(h), r.temp);
  CloseHandle(h);
  return s;
}

void disk_replace_abort(DiskReplacement& r) {
  if (r.file == k_no_disk_file) return;
  disk_remove_created(r.file, r.temp);  // goes with the close, which gives the lock back
  CloseHandle(as_handle(r.file));
  r.file = k_no_disk_file;
}

Status disk_replace_whole(const Text& path, std::initializer_list<ByteSpan> parts) {
  DiskReplacement r;
  const Status begun = disk_replace_begin(path, r);
  if (!begun.ok()) return begun;
  const Status written = write_parts(as_handle(r.file), parts);
  if (!written.ok()) {
    disk_replace_abort(r);
    return written;
  }
  return disk_replace_commit(r);
}

bool disk_read_whole(const Text& path, std::string& bytes) {
  bytes.clear();
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(h);
  if (!ok) bytes.clear();
  return ok;
}

bool disk_exists(const Text& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::int64_t disk_size(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  return data.nFileSizeLow;
}

Status disk_lock_open(const Text& path, DiskFile& out) {
  return open_no_link(path, GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, out);
}

// A lock of the file's first byte, held by this handle: another handle, in this process or
// another, is refused until this one closes or unlocks.
Status disk_lock_try(DiskFile f) {
  OVERLAPPED ov = at_offset(0);
  return LockFileEx(as_handle(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)
             ? status_ok()
             : status_last_error();
}

Status disk_lock_probe(const Text& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Missing: the first lock makes it. Whether the folder takes a new file cannot be told
    // without making one; a folder that is not there can.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? status_ok() : status_from_system(static_cast<int>(error));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return status_of(StatusCode::refused_link);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    return status_from_system(ERROR_ACCESS_DENIED);  // as an open says
  DiskFile f = k_no_disk_file;
  const Status opened =
      open_no_link(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   OPEN_EXISTING, f);
  if (!opened.ok()) return opened;
  // Taken and given back at once: the only way Win32 has to ask.
  Status why = disk_lock_try(f);
  if (why.ok()) {
    OVERLAPPED ov = at_offset(0);
    UnlockFileEx(as_handle(f), 0, 1, 0, &ov);
  }
  disk_close(f);
  return why;
}

Status disk_rename(const Text& from, const Text& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? status_ok() : status_last_error();
}

DiskKind disk_kind(const Text& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return DiskKind::missing;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return DiskKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DiskKind::directory;
  return DiskKind::file;
}

Status disk_open_read(const Text& path, DiskFile& out) {
  out = k_no_disk_file;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return status_of(StatusCode::not_a_file);
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return status_last_error();
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return status_of(StatusCode::not_a_file);
  }
  out = reinterpret_cast<DiskFile>(h);
  return status_ok();
}

bool disk_is_plain_file(DiskFile f) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileType(as_handle(f)) == FILE_TYPE_DISK && GetFileInformationByHandle(as_handle(f), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool disk_same_file(DiskFile f, const Text& path) {
  BY_HANDLE_FILE_INFORMATION open_info, path_info;
  if (!GetFileInformationByHandle(as_handle(f), &open_info)) return false;
  // No access asked: only the file's identity is read, whoever holds it.
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(h, &path_info) != 0;
  CloseHandle(h);
  return got && open_info.dwVolumeSerialNumber == path_info.dwVolumeSerialNumber &&
         open_info.nFileIndexHigh == path_info.nFileIndexHigh &&
         open_info.nFileIndexLow == path_info.nFileIndexLow;
}
