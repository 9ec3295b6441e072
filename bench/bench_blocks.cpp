// The block catalogue update on catalogues of one size and different shapes, side by side.
//
// CatalogueShapes/<bytes>: every iteration runs the whole update (catalogue cut into
// sections and lines, the industry, concept and region lists built and written) on a
// catalogue shaped like the sample one (securities with 8-byte codes in one industry, one
// region and several concepts) and then on each adversarial shape of the same size. The
// counters give each shape's time against the sample shape's in the same iterations.
// This program's http_download serves the catalogue (the XML lists come back empty), so
// that nothing but the update is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "bench_support.hpp"
#include "blocks/catalogue.hpp"
#include "formats/catalogue_markers.hpp"
#include "http/download.hpp"

namespace {

std::string g_catalogue;

// A GBK name of a few characters, different for every n.
std::string name_of(const char* kind, std::size_t n) {
  std::string out = kind;
  for (std::size_t v = n + 1; v != 0; v /= 90) {
    out += static_cast<char>(0xB0 + v % 90 / 10);
    out += static_cast<char>(0xA1 + v % 10);
  }
  return out;
}

struct Sections {
  std::string industries, concepts, regions;
};

// Lines name=code code ... with the codes given to each group.
void add_groups(std::string& section, const char* kind, const std::vector<std::vector<std::string>>& groups) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    section += name_of(kind, g) + "=";
    for (std::size_t i = 0; i < groups[g].size(); ++i) section += (i ? " " : "") + groups[g][i];
    section += "\r\n";
  }
}

// The sample's shape: every code in one of 80 industries, one of 31 regions and 6 of 400
// concepts, codes SH600000... and SZ000001... alternating, as many as about `bytes` hold.
Sections sample_sections(std::size_t bytes, std::vector<std::string>* codes_out = nullptr) {
  std::mt19937 random(22);
  const std::size_t securities = bytes / (9 * 8);
  std::vector<std::vector<std::string>> industries(80), regions(31), concepts(400);
  for (std::size_t i = 0; i < securities; ++i) {
    char code[32];
    std::snprintf(code, sizeof code, "%s%06u", i % 2 ? "SZ" : "SH",
                  static_cast<unsigned>((i % 2 ? 1 : 600000) + i / 2));
    industries[random() % industries.size()].push_back(code);
    regions[random() % regions.size()].push_back(code);
    for (int k = 0; k < 6; ++k) concepts[random() % concepts.size()].push_back(code);
    if (codes_out != nullptr) codes_out->push_back(code);
  }
  Sections s;
  add_groups(s.industries, "I", industries);
  add_groups(s.concepts, "C", concepts);
  add_groups(s.regions, "R", regions);
  return s;
}

// The catalogue of exactly `bytes` bytes: the sections, then filler lines in the section
// that the update does not read.
std::string catalogue_of(const Sections& s, std::size_t bytes) {
  const std::string crlf = "\r\n";
  std::string out = k_marker_industry + crlf + s.industries + k_marker_concept + crlf + s.concepts +
                    k_marker_region + crlf + s.regions + k_marker_csrc + crlf;
  while (out.size() + 2 < bytes)
    out += std::string(std::min<std::size_t>(bytes - out.size() - 2, 78), 'x') + crlf;
  out.resize(bytes, 'x');
  return out;
}

std::string sample_shape(std::size_t bytes) { return catalogue_of(sample_sections(bytes), bytes); }

// One code of 200,000 bytes in the first industry line, and a concept line of a megabyte
// that begins with it and goes on with ordinary codes.
std::string one_huge_code(std::size_t bytes) {
  const std::string huge = "SH" + std::string(200000 - 2, '6');
  std::vector<std::string> codes;
  Sections s = sample_sections(bytes - 2 * huge.size() - 800000, &codes);
  s.industries.insert(s.industries.find("\r\n"), " " + huge);
  std::string line = name_of("C", 9999) + "=" + huge;
  for (std::size_t i = 0; line.size() < 1000000; ++i) line += " " + codes[i % codes.size()];
  s.concepts += line + "\r\n";
  return catalogue_of(s, bytes);
}

// The sample's concept lines as one line.
std::string one_huge_concept_line(std::size_t bytes) {
  Sections s = sample_sections(bytes);
  std::string line = name_of("C", 0) + "=";
  for (std::size_t from = 0; from < s.concepts.size();) {
    const std::size_t eq = s.concepts.find('=', from);
    const std::size_t end = s.concepts.find("\r\n", eq);
    line += (from ? " " : "") + s.concepts.substr(eq + 1, end - eq - 1);
    from = end + 2;
  }
  s.concepts = line + "\r\n";
  return catalogue_of(s, bytes);
}

// The sample's securities with codes of 8 to 260 bytes, every length a different one.
std::string many_code_lengths(std::size_t bytes) {
  std::mt19937 random(23);
  std::vector<std::vector<std::string>> industries(80), regions(31), concepts(400);
  std::size_t used = 0;
  for (std::size_t i = 0; used < bytes * 9 / 10; ++i) {
    const std::size_t length = 8 + i % 253;
    std::string code = (i % 2 ? "SZ" : "SH") + std::to_string(100000 + i);
    code += std::string(length - code.size(), '0');
    industries[random() % industries.size()].push_back(code);
    regions[random() % regions.size()].push_back(code);
    for (int k = 0; k < 6; ++k) concepts[random() % concepts.size()].push_back(code);
    used += 8 * (code.size() + 1);
  }
  Sections s;
  add_groups(s.industries, "I", industries);
  add_groups(s.concepts, "C", concepts);
  add_groups(s.regions, "R", regions);
  return catalogue_of(s, bytes);
}

// Every code of 1 to 12 letters A and B (8,190 codes), and concept lines of random A and B:
// a dozen codes end at every byte of a line, and every short code is in every line.
std::string dense_codes(std::size_t bytes) {
  std::mt19937 random(24);
  Sections s;
  std::size_t in_line = 0;
  for (int length = 1; length <= 12; ++length) {
    for (unsigned bits = 0; bits < (1u << length); ++bits) {
      std::string code;
      for (int b = 0; b < length; ++b) code += (bits >> b & 1) ? 'B' : 'A';
      if (in_line == 0) s.industries += name_of("I", s.industries.size()) + "=";
      s.industries += (in_line ? " " : "") + code;
      if (++in_line == 128) {
        s.industries += "\r\n";
        in_line = 0;
      }
    }
  }
  s.industries += "\r\n";
  for (std::size_t n = 0; s.industries.size() + s.concepts.size() + 100 < bytes; ++n) {
    std::string line = name_of("C", n) + "=";
    for (int i = 0; i < 60; ++i) line += (random() & 1) ? 'B' : 'A';
    s.concepts += line + "\r\n";
  }
  return catalogue_of(s, bytes);
}

struct Shape {
  const char* name;
  std::string (*make)(std::size_t);
};
const Shape k_shapes[] = {
    {"huge_code", one_huge_code},
    {"huge_concept_line", one_huge_concept_line},
    {"many_code_lengths", many_code_lengths},
    {"dense_codes", dense_codes},
};

double timed_update(const CatalogueConfig& config, const std::string& catalogue) {
  g_catalogue = catalogue;
  CatalogueEvents events;
  const double t0 = bench::now_s();
  const CatalogueReport r = block_catalogue_update(config, events);
  const double t1 = bench::now_s();
  if (!r.processed || !r.lists[1].written) std::abort();
  return t1 - t0;
}

void CatalogueShapes(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path dir = bench::make_dir("blocks");
  std::filesystem::create_directories(dir / "userdata" / "SelfData");
  const CatalogueConfig config{dir.string(), "127.0.0.1:1"};

  const std::string sample = sample_shape(bytes);
  std::vector<std::string> shapes;
  for (const Shape& s : k_shapes) shapes.push_back(s.make(bytes));
  double sample_s = 0;
  std::vector<double> shape_s(shapes.size(), 0);
  for (auto _ : state) {
    const double t = timed_update(config, sample);
    sample_s += t;
    state.SetIterationTime(t);
    for (std::size_t i = 0; i < shapes.size(); ++i) shape_s[i] += timed_update(config, shapes[i]);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["sample_ms"] = sample_s / n * 1e3;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    state.counters[std::string(k_shapes[i].name) + "_ms"] = shape_s[i] / n * 1e3;
    state.counters[std::string(k_shapes[i].name) + "_ratio"] = shape_s[i] / sample_s;
  }
  bench::remove_dir(dir);
}
BENCHMARK(CatalogueShapes)
    ->Arg(2200000)
    ->Arg(16000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

// The catalogue server of this program: the catalogue being timed; the XML lists are empty.
Bytes http_download(const Text& url, const DownloadOptions&) {
  const std::string_view path = k_catalogue_path;
  if (url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0)
    return Bytes(g_catalogue.begin(), g_catalogue.end());
  return {};
}
