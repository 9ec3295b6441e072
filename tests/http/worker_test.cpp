// The worker on its own: the request record it takes and the result record it leaves.
#include "http/worker.hpp"

#include <gtest/gtest.h>

#include "base/bytes.hpp"
#include "base/files.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"

namespace {

Bytes content(FileHandle f) {
  file_seek(f, 0);
  return file_read_bytes(f, file_length(f));
}

FileHandle request_record(const Text& marker, const Text& url, const Text& verb) {
  const FileHandle f = memory_file_open();
  const Text empty;
  file_write_fields(f, {marker, url, verb, empty, empty, empty, empty, empty});
  return f;
}

TEST(HttpWorker, FileNumberZeroIsRefused) { EXPECT_FALSE(http_request_worker(0)); }

TEST(HttpWorker, RecordWithoutTheExactMarkerIsLeftAsItWas) {
  LoopbackServer server;
  for (const char* marker : {"tarkelo", "Tarkelo_OK", "Tarkelo ", ""}) {
    SCOPED_TRACE(marker);
    const FileHandle f = request_record(marker, server.url("/x"), "GET");
    const Bytes before = content(f);
    EXPECT_FALSE(http_request_worker(f));
    EXPECT_EQ(content(f), before);
    file_close(f);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpWorker, RefusedVerbLeavesTheFileEmpty) {
  LoopbackServer server;
  const FileHandle f = request_record("Tarkelo", server.url("/x"), "PUT");
  EXPECT_FALSE(http_request_worker(f));
  EXPECT_EQ(file_length(f), 0);
  file_close(f);
  EXPECT_TRUE(server.requests().empty());
}

// Memory running out in the middle of a request leaves the file as a refused request does,
// empty, so that the exchange finds no answer in it.
TEST(HttpWorker, FailureWhileTakingInTheBodyLeavesTheFileEmpty) {
  LoopbackServer server;
  LoopbackResponse r;
  r.body = "hello";
  server.set("/hello", r);
  const FileHandle f = request_record("Tarkelo", server.url("/hello"), "");
  fault_arm(FaultPoint::body_piece);
  EXPECT_FALSE(http_request_worker(f));
  EXPECT_EQ(fault_thrown(), 1);
  fault_disarm_all();
  EXPECT_EQ(file_length(f), 0);
  file_close(f);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The result record: "Tarkelo_OK" and a zero, the raw headers and a zero, then the body as
// a byte array (4-byte little-endian length, the bytes).
TEST(HttpWorker, ResultRecordReplacesTheRequestRecord) {
  LoopbackServer server;
  LoopbackResponse r;
  r.body = "hello";
  server.set("/hello", r);
  const FileHandle f = request_record("Tarkelo", server.url("/hello"), "");
  EXPECT_TRUE(http_request_worker(f));
  const Bytes bytes = content(f);
  file_close(f);
  const std::string s(bytes.begin(), bytes.end());
  const std::string head("Tarkelo_OK\0HTTP/1.1 200 OK\r\n", 28);
  EXPECT_EQ(s.substr(0, head.size()), head);
  const std::string tail("\r\n\0\x05\0\0\0hello", 12);
  ASSERT_GE(s.size(), tail.size());
  EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
  // Exactly two zero bytes end texts: the marker's and the headers'.
  EXPECT_EQ(s.find('\0', head.size()), s.size() - 10);
}

}  // namespace
