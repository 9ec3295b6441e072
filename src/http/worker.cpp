// The HTTP request worker: one request from a request record, answered by a result record
// in the same in-memory file.
//
// The exchange closes the file when it stops waiting, and handle numbers are never reused:
// a worker that finds its file closed works for nobody and stops at its next chance, so
// that a server sending a byte now and then cannot keep a thread and a connection per cycle.
// Where the client allows it, the exchange also closes the request's handles as it gives up,
// which ends a call blocked on them at once (WorkerHandles).
#include "http/worker.hpp"

#include <cstring>

#include "base/contain.hpp"
#include "base/fault.hpp"
#include "http/client.hpp"
#include "http/http_settings.hpp"
#include "http/url.hpp"

namespace {

constexpr std::int32_t k_read_piece = 512;
constexpr std::uint32_t k_header_buffer = 1024;
constexpr std::string_view k_set_cookie = "Set-Cookie: ";
constexpr char k_default_accept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

bool absent(const Text& headers, std::string_view name) { return text_find(headers, name, 1, true) == -1; }

// A text counts as given when it holds more than spaces.
Text given_or_empty(const Text& t) { return text_remove_spaces(t).empty() ? Text{} : t; }

// The exchange has stopped waiting for the answer in file.
bool abandoned(FileHandle file) { return file_position(file) < 0; }

bool abandoned_check(std::intptr_t file) { return abandoned(static_cast<FileHandle>(file)); }

// The whole body in pieces of at most 512 bytes, until a read delivers nothing. A body over
// the limit gives the empty byte array and too_large; one short of its announced length (or
// chunked without its last chunk) the empty byte array and the outcome's cut. False when the
// exchange gave up meanwhile.
bool read_body(ClientHandle* request, FileHandle file, WorkerHandles& handles, Bytes& body,
               WorkerOutcome& outcome) {
  const std::int64_t limit = http_body_limit();
  // Room for the announced length at once: a large body is not copied over as it grows.
  const std::int64_t announced = client_content_length(request);
  if (announced > 0) body.reserve(static_cast<std::size_t>(announced < limit ? announced : limit + 1));
  std::uint8_t piece[k_read_piece];
  bool read_failed = false;
  for (;;) {
    if (abandoned(file) || handles.given_up()) return false;
    const std::int32_t n = client_read(request, piece, k_read_piece);
    if (n <= 0) {
      read_failed = n < 0;
      break;
    }
    fault_point(FaultPoint::body_piece);
    body.insert(body.end(), piece, piece + (n < k_read_piece ? n : k_read_piece));
    if (static_cast<std::int64_t>(body.size()) > limit) {
      Bytes().swap(body);
      outcome.body_too_large = true;
      return true;
    }
  }
  if (handles.given_up()) return false;
  if (!client_body_whole(request, static_cast<std::int64_t>(body.size()), read_failed, &outcome.cut)) {
    Bytes().swap(body);
    outcome.body_cut = true;
  }
  return true;
}

// The raw headers, or 1024 spaces when there are none or they do not fit with their zero.
Text read_raw_headers(ClientHandle* request) {
  char buffer[k_header_buffer];
  std::memset(buffer, ' ', sizeof buffer);
  std::uint32_t size = k_header_buffer;
  if (!client_query_raw_headers(request, buffer, &size)) return blank_text(k_header_buffer);
  const void* zero = std::memchr(buffer, 0, sizeof buffer);
  return Text(buffer, zero ? static_cast<const char*>(zero) - buffer : sizeof buffer);
}

// One request, from reading the request record to storing the cookies; delivered becomes
// true once the result record is written.
bool serve_request(FileHandle file, std::int32_t client_timeout_ms, WorkerHandles& handles, bool& delivered,
                   WorkerOutcome& outcome) {
  if (file == 0) return false;
  file_seek(file, 0);
  Text marker;
  if (!file_read_fields(file, {marker}) || marker != k_request_marker) return false;
  Text url, verb, proxy, user_name, password, request_headers, body;
  file_read_fields(file, {url, verb, proxy, user_name, password, request_headers, body});
  file_seek(file, 0);
  file_truncate(file, file_length(file));

  const Text host = url_host(url, false);
  const Text path = url_path(url);
  const Text proxy_list = given_or_empty(proxy).empty() ? Text{} : text_join({"http=", proxy});
  ClientHandle* const internet = client_open(k_agent, proxy_list);
  if (!handles.hold(WorkerHandles::internet, internet)) return false;
  client_set_timeouts(internet, client_timeout_ms);
  client_set_stop_check(internet, abandoned_check, file);
  ClientHandle* const connection =
      client_connect(internet, host, url_port(url), given_or_empty(user_name), given_or_empty(password));
  if (!handles.hold(WorkerHandles::connection, connection)) return false;
  ClientHandle* const request = client_open_request(connection, verb, path, "HTTP/1.1");
  if (!handles.hold(WorkerHandles::request, request)) return false;

  const Text upper_verb = text_upper(verb);
  // Whether the sending succeeded or not, what the client gives back is read.
  if (upper_verb.empty() || upper_verb == "GET") {
    client_send(request, complete_request_headers(request_headers, url, false, body), Text{},
                &outcome.send_failure);
  } else if (upper_verb == "POST") {
    client_send(request, complete_request_headers(request_headers, url, !body.empty(), body), body,
                &outcome.send_failure);
  } else {
    return false;
  }

  // An answer refused for its head is none: neither its body nor its headers are taken.
  const bool refused = outcome.send_failure == ExchangeFailure::head_too_large;
  Bytes response_body;
  // Nobody waits for the answer once the exchange has given up.
  if (!refused && !read_body(request, file, handles, response_body, outcome)) return false;
  if (handles.given_up()) return false;
  const Text raw_headers = refused ? blank_text(k_header_buffer) : read_raw_headers(request);
  file_seek(file, 0);
  // The write fails when the exchange has given up and closed the file since; the response
  // is then nobody's, and neither are its cookies.
  delivered = file_write_fields(file, {Text(k_result_marker), raw_headers, response_body});
  handles.close();
  if (delivered) store_response_cookies(raw_headers, host);
  return true;
}

}  // namespace

bool WorkerHandles::hold(Level level, ClientHandle* h) {
  if (!h) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (given_up_) {
    client_close(h);
    return false;
  }
  held_[level] = h;
  return true;
}

bool WorkerHandles::given_up() {
  std::lock_guard<std::mutex> lock(mutex_);
  return given_up_;
}

void WorkerHandles::give_up() {
  std::lock_guard<std::mutex> lock(mutex_);
  given_up_ = true;
  if (client_closes_across_threads()) close_held();
}

void WorkerHandles::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  close_held();
}

void WorkerHandles::close_held() {
  for (int level = request; level >= internet; --level) {
    if (held_[level]) client_close(held_[level]);
    held_[level] = nullptr;
  }
}

Text complete_request_headers(const Text& headers, const Text& url, bool post_with_body, const Text& body) {
  Text h = headers;
  if (absent(h, "Accept: ")) h += k_default_accept;
  if (absent(h, "Referer: ")) h += text_join({"Referer: ", url, "\r\n"});
  if (absent(h, "Accept-Language: ")) h += "Accept-Language: zh-cn\r\n";
  if (post_with_body) {
    if (absent(h, "Content-Type: ")) h += "Content-Type: application/x-www-form-urlencoded\r\n";
    h += text_join({"Content-Length: ", number_to_text(text_length(body)), "\r\n"});
  }
  return h;
}

void store_response_cookies(const Text& raw_headers, const Text& host) {
  if (text_find(raw_headers, k_set_cookie, 1, true) <= 0) return;
  const FileHandle lines = memory_file_open();
  const FileCloser closer(lines);
  file_write_text(lines, raw_headers);
  file_seek(lines, 0);
  const Text url = text_join({"http://", host});
  while (!file_at_end(lines)) {
    const Text line = file_read_line(lines);
    if (text_find(line, k_set_cookie, 1, true) <= 0) continue;
    const Text rest = text_replace_at(line, 1, text_length(k_set_cookie));
    const int e = text_find(rest, "=", 1, true);
    if (e == -1) {
      client_set_cookie(url, Text{}, rest);
    } else {
      client_set_cookie(url, text_left(rest, e - 1), text_right(rest, text_length(rest) - e));
    }
  }
}

bool http_request_worker(FileHandle file, std::int32_t client_timeout_ms, WorkerOutcome* outcome,
                         WorkerHandles* shared) {
  bool delivered = false;
  WorkerOutcome own;
  WorkerHandles own_handles;
  WorkerHandles& handles = shared ? *shared : own_handles;
  try {
    const bool served = serve_request(file, client_timeout_ms, handles, delivered, own);
    handles.close();
    if (outcome) *outcome = own;
    return served;
  } catch (...) {
    handles.close();
    // Memory ran out, most likely; the handles are closed by now. Before the result record
    // was written the file is left empty, as after a request that could not be made, so the
    // exchange sees a failed download; after it only the cookies are lost.
    if (!delivered && file != 0) {
      contained([file] {
        file_seek(file, 0);
        file_truncate(file, file_length(file));
      });
    }
    return delivered;
  }
}
