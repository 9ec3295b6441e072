// The HTTP-client seam, shaped after the Windows client's synchronous calls: WinINet in the
// Win32 builds (client_win32.cpp), libcurl in the others (client_posix.cpp). Whichever runs,
// the request line carries the verb in its own case, the path and the version; the header
// lines go out in the order given; the raw headers come back with CR LF line ends.
#pragma once

#include <cstdint>

#include "base/text.hpp"
#include "http/failure.hpp"

struct ClientHandle;  // internet, connection or request handle

// An empty proxy list means a direct connection.
ClientHandle* client_open(const Text& agent, const Text& proxy_list);
// Connect, send and receive time-outs of the handles opened under internet.
void client_set_timeouts(ClientHandle* internet, std::int32_t ms);
// A request under internet stops early, as a failed one, once stopped(argument) gives true.
// A client that receives the whole response while it sends (libcurl) asks as the pieces
// come and about once a second between them; one that hands the body over read by read
// (WinINet) leaves the asking to its reader, between reads.
void client_set_stop_check(ClientHandle* internet, bool (*stopped)(std::intptr_t), std::intptr_t argument);
ClientHandle* client_connect(ClientHandle* internet, const Text& host, std::int32_t port,
                             const Text& user_name, const Text& password);
// An empty verb is GET.
ClientHandle* client_open_request(ClientHandle* connection, const Text& verb, const Text& path,
                                  const Text& version);
// False when the request failed; then why (when given) says how: name_not_resolved,
// cannot_connect, time_out, head_too_large (the answer's head went over k_head_limit), or
// connect for any other reason.
bool client_send(ClientHandle* request, const Text& headers, const Text& body,
                 ExchangeFailure* why = nullptr);
// Bytes read into buf; 0 at the end of the body, -1 after a failed read. A client that hands
// the body over read by read (WinINet) gives what has come, without waiting for size bytes.
std::int32_t client_read(ClientHandle* request, std::uint8_t* buf, std::int32_t size);
// Once the reads have ended (received bytes delivered, the last read failed or not): false
// when the body came short of the length its response announced, or chunked without its last
// chunk; cut (when given) then says how much came. An answer that has no body (204, 304) is whole.
bool client_body_whole(ClientHandle* request, std::int64_t received, bool read_failed, BodyCut* cut);
// Copies the raw headers and a zero byte into buf; false when they do not fit (with *size
// set to the size needed) or when there is no response.
bool client_query_raw_headers(ClientHandle* request, char* buf, std::uint32_t* size);
// The body's length as the response announces it (Content-Length); -1 when it announces none
// or there is no response. A hint for making room, never a promise of what the reads bring.
std::int64_t client_content_length(ClientHandle* request);
bool client_set_cookie(const Text& url, const Text& name, const Text& data);
void client_close(ClientHandle* handle);
// Whether closing a handle from another thread ends a call blocked on it and leaves nothing in
// use (WinINet: true); false when the handle may only be closed by the thread that uses it.
bool client_closes_across_threads();
