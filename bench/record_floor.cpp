// The floor of a feed cycle's store: for every daily statistics file under the run
// directory's three DAYSTAT folders, only the system calls one record's write over the last
// record needs (open, the length, the last record's day read, the record written, close),
// and nothing else. scripts/bench counts its system calls and times it beside the cycle.
//
//   bench_record_floor RUN_DIR     prints the number of files written
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_record_floor RUN_DIR\n");
    return 2;
  }
  std::vector<std::string> paths;
  for (const char* market : {"SH", "SZ", "B$"}) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "data" / market / "DAYSTAT";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      paths.push_back(it->path().string());
  }
  unsigned char record[28] = {0x49, 0x51};
  for (const std::string& p : paths) {
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) std::abort();
    const off_t length = ::lseek(fd, 0, SEEK_END);
    unsigned char last_day[2];
    if (length < 34 || ::pread(fd, last_day, 2, length - 28) != 2) std::abort();
    record[0] = last_day[0];
    record[1] = last_day[1];
    if (::pwrite(fd, record, 28, length - 28) != 28) std::abort();
    ::close(fd);
  }
  std::printf("%zu\n", paths.size());
  return 0;
}
