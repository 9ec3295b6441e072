// The allocator of the command-line tool on glibc: buffers of 128 KiB and more (a downloaded
// list and its copies) are mapped apart and go back to the system when freed. Without a fixed
// threshold glibc raises it after the first such buffer is freed and keeps the later ones in
// the heap, so a long-running `zuraded feed` would hold on to megabytes between cycles.
#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>

namespace {
[[maybe_unused]] const bool g_threshold_fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
}  // namespace
#endif
