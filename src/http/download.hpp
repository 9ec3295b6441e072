// One-call download of a URL with GET and HTTP/1.0 through the system's proxy settings. It
// lasts at most http_download_deadline_ms(); the Win32 client waits for it while the calling
// thread keeps dispatching its window messages.
#pragma once

#include "base/bytes.hpp"
#include "base/text.hpp"
#include "http/failure.hpp"

// What a download says beside its body, for whoever reports it; each is written when given.
struct DownloadOptions {
  ExchangeFailure* failure = nullptr;  // why the body is empty (none when it is not)
  int* http_status = nullptr;          // the response's status code; 0 when no status line came
  BodyCut* cut = nullptr;              // how much of a cut body came (failure cut)
};

// The response body, empty on failure and once the deadline has passed. A body short of its
// announced length, or chunked without its last chunk, is a failure (cut); one that ends with
// the connection, announcing no length, is kept as far as it came.
Bytes http_download(const Text& url, const DownloadOptions& options = {});

// The platform's part (download_win32.cpp, download_posix.cpp): the body, and what went wrong,
// written always.
Bytes http_download_system(const Text& url, ExchangeFailure& failure, int& status, BodyCut& cut);
