// The readers of what comes back from the HTTP worker and the server: the result record
// (and the request record) read from an in-memory file of arbitrary bytes, the raw response
// headers cut into lines with their Set-Cookie lines stored in the cookie store, and the
// header completion of a request.
#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/files.hpp"
#include "fuzz_support.hpp"
#include "http/url.hpp"
#include "http/worker.hpp"

namespace {

// The three fields of a result record, as the timed exchange reads them.
void read_result_record(const Bytes& bytes) {
  const FileHandle f = memory_file_open();
  FUZZ_CHECK(f != 0, "no in-memory file");
  FUZZ_CHECK(file_write_bytes(f, bytes), "write");
  FUZZ_CHECK(file_seek(f, 0), "seek");
  Text marker, headers;
  Bytes body;
  if (file_read_fields(f, {marker, headers, body})) {
    // What was read is what the bytes spell: two texts and their zeros, a length, the body.
    FUZZ_CHECK(marker.find('\0') == Text::npos && headers.find('\0') == Text::npos, "zero inside a text");
    FUZZ_CHECK(file_position(f) <= file_length(f), "read past the end");
    FUZZ_CHECK(static_cast<std::int64_t>(body.size()) <= file_length(f), "body longer than the file");
  }
  file_close(f);

  // The request record, as the worker reads it: the marker, then seven texts.
  const FileHandle g = memory_file_open();
  file_write_bytes(g, bytes);
  file_seek(g, 0);
  Text url, verb, proxy, user, password, request_headers, request_body;
  if (file_read_fields(g, {marker}) && marker == k_request_marker) {
    file_read_fields(g, {url, verb, proxy, user, password, request_headers, request_body});
  }
  // The lines of the same bytes, as the cookie store reads headers: every read moves on.
  file_seek(g, 0);
  std::int64_t last = -1;
  while (!file_at_end(g)) {
    file_read_line(g);
    const std::int64_t at = file_position(g);
    FUZZ_CHECK(at > last, "file_read_line did not move on");
    last = at;
  }
  file_close(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes(data, data + size);
  read_result_record(bytes);

  // Raw headers: the first line is the URL the response came for, the rest the headers.
  const Text text = bytes_to_text(bytes);
  const std::size_t eol = text.find('\n');
  const Text url = text.substr(0, eol);
  const Text headers = eol == Text::npos ? Text{} : text.substr(eol + 1);
  store_response_cookies(headers, url_host(url, false));

  const Text completed = complete_request_headers(headers, url, !headers.empty() && headers[0] == 'P', url);
  FUZZ_CHECK(completed.compare(0, headers.size(), headers) == 0, "the caller's headers were changed");
  return 0;
}
