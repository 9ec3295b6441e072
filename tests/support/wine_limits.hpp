// What the Win32 client cannot do under Wine, whose WinINet the Win32 tests meet; the tests
// of those behaviours pass over the cases there.
#pragma once

// Wine's WinINet ends the reads of a chunked body without its last chunk as those of a whole
// one and gives no sign of the cut (a body short of its Content-Length the client does see).
constexpr bool k_chunked_cut_unseen =
#ifdef _WIN32
    true;
#else
    false;
#endif

// Wine's WinINet reads the head of an answer without a bound, and nothing from outside ends
// that read (closing the handles from another thread does not); it takes a header line of any
// length too. The Win32 client refuses a head over the limit only once it has come.
constexpr bool k_head_unbounded =
#ifdef _WIN32
    true;
#else
    false;
#endif
