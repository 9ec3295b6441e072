// bench_make_list KIND ENTRIES: writes a ranking list of the benchmarks to stdout (kind 1:
// block ranking list, 2: stock ranking list), for the peak-memory run of zuraded feed.
// bench_make_list SHAPE BYTES: a malformed list of exactly BYTES bytes, a head with the
// update time and "nowdate" and then nothing but one byte (SHAPE commas, brackets or quotes).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ranking_list.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_make_list KIND ENTRIES | bench_make_list commas|brackets|quotes BYTES\n",
               stderr);
    return 2;
  }
  const char* shapes[][2] = {{"commas", ","}, {"brackets", "["}, {"quotes", "\""}};
  for (const auto& shape : shapes) {
    if (std::strcmp(argv[1], shape[0]) != 0) continue;
    const long long bytes = std::atoll(argv[2]);
    const std::string text = bench::make_malformed_list(static_cast<std::size_t>(bytes), shape[1][0]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const int kind = std::atoi(argv[1]);
  const int entries = std::atoi(argv[2]);
  if ((kind != 1 && kind != 2) || entries < 0) return 2;
  const std::string text = bench::make_ranking_list(entries, kind).text;
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
