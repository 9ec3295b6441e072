// The HTTP request worker: reads a request record from an in-memory file, makes the request
// through the HTTP client and replaces the record by the result record.
#pragma once

#include <cstdint>

#include "base/files.hpp"
#include "base/text.hpp"
#include "http/failure.hpp"
#include "http/http_settings.hpp"  // the agent text

inline constexpr char k_request_marker[] = "Tarkelo";
inline constexpr char k_result_marker[] = "Tarkelo_OK";

// The HTTP client's own connect, send and receive time-outs when no exchange gives them.
inline constexpr std::int32_t k_worker_client_timeout_ms = 95000;

// What the result record cannot say: why the request brought no response, and whether the
// body went over the limit or was cut short (the record then holds an empty body).
struct WorkerOutcome {
  ExchangeFailure send_failure = ExchangeFailure::none;  // as the client said it
  bool body_too_large = false;
  bool body_cut = false;
  BodyCut cut;  // how much of a cut body came
};

// client_timeout_ms: the client's own time-outs; an exchange sets them a little beyond its
// own, so that a worker it has given up on ends soon after. outcome, when given, receives
// what the record cannot say.
bool http_request_worker(FileHandle request_file, std::int32_t client_timeout_ms = k_worker_client_timeout_ms,
                         WorkerOutcome* outcome = nullptr);

// Appends the default request header lines (Accept, Referer, Accept-Language and, for POST
// with a body, Content-Type and Content-Length) to headers.
Text complete_request_headers(const Text& headers, const Text& url, bool post_with_body, const Text& body);
// Stores every Set-Cookie line of the raw headers in the process's cookie store.
void store_response_cookies(const Text& raw_headers, const Text& host);
