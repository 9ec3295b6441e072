// zr_log_writer LOG WRITER LINES: another process writing the opt-in log, for the tests of
// writers that share one log. Writes LINES lines "writer WRITER line N" (N from 0), each
// padded to 100 bytes and each a batch of its own; exits 0 when every batch was written.
#include <cstdlib>
#include <string>

#include "app/event_log.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  event_log_open(argv[1]);
  const int lines = std::atoi(argv[3]);
  for (int n = 0; n < lines; ++n) {
    std::string line = std::string("writer ") + argv[2] + " line " + std::to_string(n) + " ";
    line.resize(100 - 24 - 2, '.');  // with its time and CR LF: 100 bytes
    event_log_line(line);
    if (!event_log_flush(10000)) return 1;
  }
  return 0;
}
