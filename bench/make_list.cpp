// bench_make_list KIND ENTRIES: writes a ranking list of the benchmarks to stdout (kind 1:
// block ranking list, 2: stock ranking list), for the peak-memory run of zuraded feed.
#include <cstdio>
#include <cstdlib>

#include "ranking_list.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_make_list KIND ENTRIES\n", stderr);
    return 2;
  }
  const int kind = std::atoi(argv[1]);
  const int entries = std::atoi(argv[2]);
  if ((kind != 1 && kind != 2) || entries < 0) return 2;
  const std::string text = bench::make_ranking_list(entries, kind).text;
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
