// Ranking lists of any length for the benchmarks, in the form the money-flow data server
// sends: a head with the update time, then [[...],[...]] with 32 quoted fields per entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct RankingList {
  std::string text;
  std::vector<std::string> files;  // per entry: data/<market>/DAYSTAT/<code>.DAT
};

// kind 1: block codes 8xxxxx (data/B$); kind 2: stock codes alternating between the
// Shanghai (6xxxxx) and Shenzhen (0xxxxx) markets.
inline RankingList make_ranking_list(int entries, int kind, const char* update_time = "2026-12-22 15:00:03") {
  RankingList list;
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(kind);
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xFFFFFF;
  };
  auto number = [&](int scale, bool negative) {
    char b[48];
    const long whole = static_cast<long>(next() % static_cast<std::uint32_t>(scale));
    std::snprintf(b, sizeof b, "\"%s%ld.%02u\"", negative && (next() & 1) ? "-" : "", whole, next() % 100);
    return std::string(b);
  };
  list.text = std::string(kind == 2 ? "{\"nowdate\":\"2026-12-22\"," : "{") + "\"updatetime\":\"" +
              update_time + "\",\"count\":" + std::to_string(entries) + ",\"data\":[";
  for (int i = 0; i < entries; ++i) {
    char code[16];
    std::string market;
    if (kind == 1) {
      std::snprintf(code, sizeof code, "%06d", 800000 + i);
      market = "B$";
    } else {
      const bool sh = i % 2 == 0;
      std::snprintf(code, sizeof code, "%06d", (sh ? 600000 : 1) + i / 2);
      market = sh ? "SH" : "SZ";
    }
    list.files.push_back("data/" + market + "/DAYSTAT/" + code + ".DAT");
    std::string e = std::string(i ? ",[" : "[") + "\"" + code + "\",\"\xd2\xf8\xd0\xd0\xb9\xc9\xb7\xdd\"";
    for (int f = 3; f <= 31; ++f) {
      e += ',';
      if (f == 16 || f == 17) {
        e += "\"" + std::to_string(next() % 90000000) + "." + std::to_string(next() % 100) + "\"";
      } else {
        e += number(f < 12 ? 20000 : 900, true);
      }
    }
    e += ",\"2026-12-22\"]";
    list.text += e;
  }
  list.text += "]}";
  return list;
}

// A list of `bytes` bytes that the store cannot use: the head of a stock ranking list (update
// time and "nowdate", so that a feed cycle stores it), "[[", then `filler` to the end. Commas
// make one entry of as many fields as bytes, brackets as many empty entries, quotes one
// entry of nothing.
inline std::string make_malformed_list(std::size_t bytes, char filler) {
  std::string text = "{\"nowdate\":\"2026-12-22\",\"updatetime\":\"2026-12-22 15:00:03\",\"data\":[[";
  if (text.size() < bytes) text.append(bytes - text.size(), filler);
  return text;
}

}  // namespace bench
