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
};

// The response body, empty on failure and once the deadline has passed; partial after a
// read error.
Bytes http_download(const Text& url, const DownloadOptions& options = {});
