// Links and pipes for the tests, made as a user of the system makes them. Paths are the
// system's (TempDir::join). Under Wine, which makes no symbolic link itself, they are made
// from the Linux side in the prefix's drive (ln, mkfifo on the Unix paths of both), where a
// user's Linux tools would make them.
#pragma once

#include <string>

// A symbolic link at link that points to target (which may be missing: a dangling link).
bool make_symlink(const std::string& target, const std::string& link);
// A second name at link for the existing file.
bool make_hard_link(const std::string& existing, const std::string& link);
// A named pipe at path, and its removal (which a test does itself: under Wine a folder that
// holds a pipe cannot be removed as a whole).
bool make_fifo(const std::string& path);
bool remove_fifo(const std::string& path);
// Removes a folder with all it holds, links and pipes as themselves, from the Linux side:
// Wine's view of a folder holding them can keep a removal going round. False when this is
// no Wine (nothing done).
bool remove_tree_from_linux(const std::string& path);
