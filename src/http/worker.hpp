// The HTTP request worker: reads a request record from an in-memory file, makes the request
// through the HTTP client and replaces the record by the result record.
#pragma once

#include <cstdint>

#include "base/files.hpp"
#include "base/text.hpp"

inline constexpr char k_request_marker[] = "Tarkelo";
inline constexpr char k_result_marker[] = "Tarkelo_OK";
inline constexpr char k_agent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

bool http_request_worker(FileHandle request_file);

// Appends the default request header lines (Accept, Referer, Accept-Language and, for POST
// with a body, Content-Type and Content-Length) to headers.
Text complete_request_headers(const Text& headers, const Text& url, bool post_with_body,
                              const Text& body);
// Stores every Set-Cookie line of the raw headers in the process's cookie store.
void store_response_cookies(const Text& raw_headers, const Text& host);
