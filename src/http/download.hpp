// One-call download of a URL with GET and HTTP/1.0 through the system's proxy settings, on
// the calling thread.
#pragma once

#include "base/bytes.hpp"
#include "base/text.hpp"

// The response body, empty on failure; partial after a read error.
Bytes http_download(const Text& url);
