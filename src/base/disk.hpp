// The operating system's side of disk files: what the handle table in files.cpp and the
// settings reader need, and nothing more. Paths are the core's (backslashes, GBK bytes);
// each adapter turns them into what its system takes. The position of an open file is kept
// by the caller, so reads and writes name their offset.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/status.hpp"
#include "base/text.hpp"

using DiskFile = std::intptr_t;  // a descriptor or a HANDLE
inline constexpr DiskFile k_no_disk_file = -1;

// Every routine that can fail for a reason of the system's says which (base/status.hpp).
// A path whose last part is a symbolic link (on Win32 any reparse point, and a link that the
// system follows without reporting it, as Wine does, found by where the opened file is) is
// refused with refused_link wherever a file is opened for writing: nothing is ever written
// through one, and no file is created through a link to nowhere. A pipe or a device where a
// file is wanted is refused with not_a_file.

// Opens an existing file for reading and writing, letting others read and write it too.
Status disk_open_existing(const Text& path, DiskFile& out);
// Creates a file that does not exist yet (not even as a dangling link), for reading and
// writing, denying others access until it is closed; exists when something is there.
Status disk_create_new(const Text& path, DiskFile& out);
// Removes a file that disk_create_new made and that is still open (a create undone).
Status disk_remove_created(DiskFile f, const Text& path);
// Reads up to n bytes at offset: the count read, 0 at the end of the file, -1 on an error.
std::int64_t disk_read_at(DiskFile f, std::int64_t offset, void* buffer, std::int64_t n);
// Writes all n bytes at offset (a gap behind the old end reads as zeros). On a failure part
// of the bytes may have reached the file.
Status disk_write_at(DiskFile f, std::int64_t offset, const void* data, std::int64_t n);
std::int64_t disk_length(DiskFile f);  // -1 on an error
Status disk_set_length(DiskFile f, std::int64_t length);
void disk_close(DiskFile f);

// Creates or truncates the file, denying others any access while it is written.
Status disk_write_whole(const Text& path, std::initializer_list<ByteSpan> parts);
// Writes a temporary file beside the target, flushes it and renames it over the target.
Status disk_replace_whole(const Text& path, std::initializer_list<ByteSpan> parts);
// The same replacement in steps, for contents written piece by piece: begin removes the
// stale temporaries of the target (base/disk_temps.hpp) and creates a temporary of its own
// beside it, written through disk_write_at; commit flushes and closes it and renames it over
// the target; abort closes and removes it. Either of the two ends the replacement, whatever
// its result: a failed commit has removed the temporary too.
struct DiskReplacement {
  DiskFile file = k_no_disk_file;
  std::string temp;    // the temporary, as the system spells it
  std::string target;  // the target, as the system spells it
};
Status disk_replace_begin(const Text& path, DiskReplacement& out);
Status disk_replace_commit(DiskReplacement& r);
void disk_replace_abort(DiskReplacement& r);
// Reads a whole file; false when it is missing or cannot be read.
bool disk_read_whole(const Text& path, std::string& bytes);
// Renames a file, replacing the file `to` when there is one.
Status disk_rename(const Text& from, const Text& to);

bool disk_exists(const Text& path);  // a file or a directory
// What a path names, learnt without opening it (a pipe or a device is never opened for it).
// A link is a link, whatever it points to.
enum class DiskKind { missing, file, directory, link, other };
DiskKind disk_kind(const Text& path);
// Opens an existing plain file for reading only, never waiting: a directory, a pipe or a
// device is refused with not_a_file before anything is read from it.
Status disk_open_read(const Text& path, DiskFile& out);
// True when the open file is a plain disk file (not a pipe, a device or a console).
bool disk_is_plain_file(DiskFile f);
// True when path still names the very file that f has open, not one renamed into its place.
bool disk_same_file(DiskFile f, const Text& path);
std::int64_t disk_size(const Text& path);  // low 32 bits; -1 missing; 0 for a directory

// A file's identity as the system keeps it (device and inode; volume serial number and file
// index), the same under every name of the file: a hard link, a short (8.3) name, a path
// through a linked folder. links: how many names the file has in its file system.
struct DiskFileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint32_t links = 0;
};
inline bool disk_same_id(const DiskFileId& a, const DiskFileId& b) {
  return a.volume == b.volume && a.index == b.index;
}
// The identity of the file or folder that path names, links followed; false when there is
// none (nothing there, or nothing the system lets us ask).
bool disk_file_id(const Text& path, DiskFileId& out);
bool disk_open_file_id(DiskFile f, DiskFileId& out);
// The identities of the folders that hold what path names (whether it exists or not),
// innermost first, up to the root, as the system resolves the path: the folders it would
// really be in, through links and "..". Empty when not even the root is there.
std::vector<DiskFileId> disk_folder_ids(const Text& path);
// A path as the system makes it whole before it opens it: on Win32 the full path
// (GetFullPathName: "." and ".." resolved, dots and spaces at the end of a name dropped,
// a drive-relative or rooted path against the current folder); elsewhere the path itself.
Text disk_full_path(const Text& path);

// A lock file: opened, created when missing (never through a link), shared with every
// other opener; the lock is advisory and covers no data, so readers of other files are
// never held up by it.
Status disk_lock_open(const Text& path, DiskFile& out);
// Takes the exclusive lock without waiting: ok, or in_use while another open of the file
// (in this process or another) holds it. Closing the file gives the lock back.
Status disk_lock_try(DiskFile f);
// What disk_lock_open and disk_lock_try would meet now, making and changing nothing: ok
// (the lock could be had; a missing file could be made), in_use while another holds the
// lock, or why the file cannot be opened or made (a folder or a link in its place, no
// permission to make it).
Status disk_lock_probe(const Text& path);

// Tests put failures between the files layer and the system: a hook that is set is called
// in place of the seam's routine (and may call that routine itself, e.g. to write part of
// the bytes first). Passing nullptr restores the system's own.
struct DiskHooks {
  Status (*write_at)(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) = nullptr;
  Status (*set_length)(DiskFile f, std::int64_t length) = nullptr;
};
void set_disk_hooks(const DiskHooks& hooks);

// The path as the system takes it: unchanged on Win32; on POSIX backslashes become slashes
// and GBK bytes their UTF-8 form, except in the run directory's own name (see below).
std::string disk_system_path(const Text& path);
// The run directory in the core's form and as the system spelled it. A path that is the
// run directory followed by a backslash (or by nothing) reaches the system as system_dir
// followed by the mapped rest. An empty system_dir: not known, whole paths are mapped.
// Nothing to do on Win32, where both forms are the same.
void disk_set_run_directory(const Text& core_dir, const std::string& system_dir);
// The reverse, for paths that come from the system (the executable's path): unchanged on
// Win32; on POSIX UTF-8 becomes GBK where it can.
Text disk_core_path(const std::string& system_path);
