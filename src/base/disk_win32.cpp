// Disk files on Win32: the ANSI file functions, so that GBK paths reach the system as they
// are. Reads and writes name their offset through OVERLAPPED on a synchronous handle.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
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

std::wstring wide_of(const Text& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The path of an open file or folder as the system resolves it, links followed.
bool final_path(HANDLE h, std::wstring& out) {
  constexpr DWORD k_flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  out.assign(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), k_flags);
  if (n >= out.size()) {
    out.assign(n, L'\0');
    n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), k_flags);
  }
  if (n == 0 || n >= out.size()) return false;
  out.resize(n);
  return true;
}

bool same_ignoring_case(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Whether the open file h is the one that path names itself, not one a link led to. Wine
// reports no link to a file as a reparse point and follows it even when asked not to; the
// handle's final path then lies elsewhere than the final path of the path's folder followed
// by its own name. A folder that is a link is no matter: it is resolved on both sides. True
// when it cannot be told (the system gives no final path): the attribute test stands then.
bool opened_as_named(HANDLE h, const Text& path) {
  const std::wstring asked = wide_of(path);
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* name = nullptr;
  DWORD n = GetFullPathNameW(asked.c_str(), static_cast<DWORD>(full.size()), full.data(), &name);
  if (n >= full.size()) {
    full.assign(n, L'\0');
    n = GetFullPathNameW(asked.c_str(), static_cast<DWORD>(full.size()), full.data(), &name);
  }
  if (n == 0 || n >= full.size() || name == nullptr) return true;
  const std::size_t name_at = static_cast<std::size_t>(name - full.data());
  full.resize(n);
  const HANDLE folder = CreateFileW(full.substr(0, name_at).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return true;
  std::wstring folder_final, file_final;
  const bool got = final_path(folder, folder_final) && final_path(h, file_final);
  CloseHandle(folder);
  if (!got) return true;
  if (!folder_final.empty() && folder_final.back() != L'\\') folder_final += L'\\';
  if (same_ignoring_case(file_final, folder_final + full.substr(name_at))) return true;
  // The name may be a short (8.3) one: the folder lists the file under its long name too.
  std::wstring long_path(full.size() + MAX_PATH, L'\0');
  n = GetLongPathNameW(full.c_str(), long_path.data(), static_cast<DWORD>(long_path.size()));
  if (n == 0 || n >= long_path.size()) return false;
  long_path.resize(n);
  const std::size_t slash = long_path.find_last_of(L"\\/");
  return same_ignoring_case(file_final, folder_final + long_path.substr(slash + 1));
}

// Opens without going through a link: with FILE_FLAG_OPEN_REPARSE_POINT, so that a link is
// opened as itself rather than followed, and refused when it turns out to be one (a link put
// in place after the check above, or one the system follows and does not report). A file is
// never created through a link: OPEN_ALWAYS and CREATE_ALWAYS open an existing file, or make
// a new one with CREATE_NEW, which fails on a link to nowhere. A pipe or a device in the
// file's place is refused too (not_a_file): its handle locks nothing and reads no file.
Status open_no_link(const Text& path, DWORD access, DWORD share, DWORD disposition, DiskFile& out) {
  out = k_no_disk_file;
  if (is_reparse_point(path)) return status_of(StatusCode::refused_link);
  constexpr DWORD k_flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  const bool may_create = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
  // A name that is neither a file nor free, round after round, is a link to nowhere.
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool created = disposition == CREATE_NEW;
    HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, created ? CREATE_NEW : OPEN_EXISTING, k_flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE && may_create && GetLastError() == ERROR_FILE_NOT_FOUND) {
      created = true;
      h = CreateFileA(path.c_str(), access, share, nullptr, CREATE_NEW, k_flags, nullptr);
      if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    }
    if (h == INVALID_HANDLE_VALUE) {
      const Status why = status_last_error();
      // Taken, yet naming nothing that has attributes: a link to nowhere.
      if (why.code == StatusCode::exists && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return status_of(StatusCode::refused_link);
      return why;
    }
    Status refused = status_ok();
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK) {
      refused = status_of(StatusCode::not_a_file);
    } else if (GetFileInformationByHandle(h, &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      refused = status_of(StatusCode::refused_link);
    } else if (!created && !opened_as_named(h, path)) {
      refused = status_of(StatusCode::refused_link);
    } else if (disposition == CREATE_ALWAYS && !created) {
      LARGE_INTEGER zero{};
      if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) refused = status_last_error();
    }
    if (!refused.ok()) {
      CloseHandle(h);
      return refused;
    }
    out = reinterpret_cast<DiskFile>(h);
    return status_ok();
  }
  return status_of(StatusCode::refused_link);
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
    // without making one; a folder that is not there can. Anything else that gives no
    // attributes (Wine's answer for a pipe) is opened below, which says what it is.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return status_ok();
    if (error == ERROR_PATH_NOT_FOUND) return status_from_system(static_cast<int>(error));
  } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return status_of(StatusCode::refused_link);
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return status_from_system(ERROR_ACCESS_DENIED);  // as an open says
  }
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
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Wine gives a pipe no attributes but ERROR_INVALID_PARAMETER.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
               ? DiskKind::missing
               : DiskKind::other;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return DiskKind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DiskKind::directory;
  // A link that the system follows without reporting it, and a pipe or a device, show
  // themselves once opened (no access asked: nothing is read or waited for).
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return DiskKind::file;
  const DiskKind kind = GetFileType(h) != FILE_TYPE_DISK ? DiskKind::other
                        : opened_as_named(h, path)       ? DiskKind::file
                                                         : DiskKind::link;
  CloseHandle(h);
  return kind;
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

namespace {

// Opens a file or a folder for its identity only: no access asked, so nothing is read or
// waited for and no other opener is held up.
HANDLE open_for_identity(const wchar_t* path) {
  return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool id_of(HANDLE h, DiskFileId& out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  out.volume = info.dwVolumeSerialNumber;
  out.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out.links = info.nNumberOfLinks;
  return true;
}

bool id_of_path(const std::wstring& path, DiskFileId& out) {
  const HANDLE h = open_for_identity(path.c_str());
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool got = id_of(h, out);
  CloseHandle(h);
  return got;
}

std::wstring full_path_of(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.assign(n, L'\0');
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
}

}  // namespace

bool disk_file_id(const Text& path, DiskFileId& out) { return id_of_path(wide_of(path), out); }

bool disk_open_file_id(DiskFile f, DiskFileId& out) { return id_of(as_handle(f), out); }

std::vector<DiskFileId> disk_folder_ids(const Text& path) {
  // Windows resolves ".." by the name, before any link: the folders of the full path are the
  // ones the file lies in.
  std::vector<DiskFileId> ids;
  std::wstring at = full_path_of(wide_of(path));
  for (;;) {
    const std::size_t slash = at.find_last_of(L"\\/");
    if (slash == std::wstring::npos) break;
    const std::wstring folder = at.substr(0, slash);
    // The root keeps its separator ("Z:\", "\\server\share\").
    const bool root = folder.size() <= 2 || folder.find_first_of(L"\\/", 2) == std::wstring::npos;
    DiskFileId id;
    if (id_of_path(root ? folder + L"\\" : folder, id)) ids.push_back(id);
    if (root) break;
    at = folder;
  }
  return ids;
}

Text disk_full_path(const Text& path) {
  const std::wstring full = full_path_of(wide_of(path));
  const int n = WideCharToMultiByte(CP_ACP, 0, full.data(), static_cast<int>(full.size()), nullptr, 0, nullptr,
                                    nullptr);
  Text out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, full.data(), static_cast<int>(full.size()), out.data(), n, nullptr, nullptr);
  return out.empty() ? path : out;
}
