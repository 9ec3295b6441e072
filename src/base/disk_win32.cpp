// Disk files on Win32: the ANSI file functions, so that GBK paths reach the system as they
// are. Reads and writes name their offset through OVERLAPPED on a synchronous handle.
#include <windows.h>

#include <atomic>
#include <cstdio>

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

bool write_all(HANDLE h, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const DWORD chunk = static_cast<DWORD>(n < static_cast<std::size_t>(k_max_chunk) ? n : k_max_chunk);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    n -= written;
  }
  return true;
}

bool write_parts(HANDLE h, std::initializer_list<ByteSpan> parts) {
  for (const ByteSpan& p : parts) {
    if (p.size > 0 && !write_all(h, p.data, p.size)) return false;
  }
  return true;
}

std::atomic<unsigned> g_temp_counter{0};

}  // namespace

std::string disk_system_path(const Text& path) { return path; }
Text disk_core_path(const std::string& system_path) { return system_path; }

DiskFile disk_open_existing(const Text& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? k_no_disk_file : reinterpret_cast<DiskFile>(h);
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

bool disk_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  const auto* in = static_cast<const std::uint8_t*>(data);
  std::int64_t done = 0;
  while (done < n) {
    const DWORD chunk = static_cast<DWORD>(n - done < k_max_chunk ? n - done : k_max_chunk);
    OVERLAPPED ov = at_offset(offset + done);
    DWORD written = 0;
    if (!WriteFile(as_handle(f), in + done, chunk, &written, &ov) || written == 0) return false;
    done += written;
  }
  return true;
}

std::int64_t disk_length(DiskFile f) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(as_handle(f), &size)) return -1;
  return size.QuadPart;
}

bool disk_set_length(DiskFile f, std::int64_t length) {
  LARGE_INTEGER to;
  to.QuadPart = length;
  return SetFilePointerEx(as_handle(f), to, nullptr, FILE_BEGIN) && SetEndOfFile(as_handle(f));
}

void disk_close(DiskFile f) { CloseHandle(as_handle(f)); }

bool disk_write_whole(const Text& path, std::initializer_list<ByteSpan> parts) {
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool written = write_parts(h, parts);
  const bool closed = CloseHandle(h) != 0;
  return written && closed;
}

bool disk_replace_whole(const Text& path, std::initializer_list<ByteSpan> parts) {
  disk_remove_stale_temporaries(path);
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = disk_temp_name(path, GetCurrentProcessId(), g_temp_counter.fetch_add(1));
    h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = write_parts(h, parts) && FlushFileBuffers(h);
  ok = CloseHandle(h) && ok;
  // Fails while another process holds the target without FILE_SHARE_DELETE; the target
  // then stays as it was.
  if (ok) ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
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
