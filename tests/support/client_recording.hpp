// A recording adapter of the HTTP-client seam, linked into a test program in place of the
// real client: it answers every request with a scripted response and records every call the
// worker makes, so that tests see what the worker asks of the client and what it makes of
// the answer, without a network or a client library's own handling in between.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ScriptedResponse {
  std::string raw_headers;  // what the raw-header query gives; empty: the query fails
  std::string body;
  // Runs after each call is recorded, on the caller's thread, with the call's line, so that a
  // test can make something happen at that step (empty: nothing).
  std::function<void(const std::string& call)> on_call;
};

struct CookieCall {
  std::string url, name, data;
};

// Forgets the calls so far; every request from now on gets response.
void recording_client_reset(const ScriptedResponse& response);
// Every call so far, in order, one line each: "open", "connect HOST PORT", "request VERB PATH
// VERSION", "send", "read", "headers", "cookie", "close request" and so on.
std::vector<std::string> recording_client_calls();
// The cookies stored so far, in order.
std::vector<CookieCall> recording_client_cookies();
