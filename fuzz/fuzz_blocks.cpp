// A block catalogue and the two XML lists into the block catalogue update, on a scratch run
// directory with userdata\SelfData. The input holds the three texts separated by zero bytes
// (catalogue, rating list, theme list); this program's http_download serves them in place of
// the catalogue server, so the update runs exactly as it does on downloaded texts.
//
// After every update each of the five block list files is empty or a run of whole entries:
// a code (no zero byte in it), four zero bytes, a name field of 244 bytes. Codes are written
// as the server sent them, so codes of several lengths give entries of several widths. The
// update runs a second time with the least work memory (the concept texts in rounds of one
// code, every code of two bytes or more looked for line by line), and must write the same.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/system.hpp"
#include "blocks/catalogue.hpp"
#include "formats/blocklist_entry.hpp"
#include "fuzz_support.hpp"
#include "http/download.hpp"

namespace fs = std::filesystem;

namespace {

fs::path g_run_dir;
// The five files as they lie on this system (UTF-8 names).
const char* const k_list_names[5] = {"\xe8\xa1\x8c\xe4\xb8\x9a.str", "\xe6\xa6\x82\xe5\xbf\xb5.str",
                                     "\xe5\x9c\xb0\xe5\x9f\x9f.str", "\xe8\xaf\x84\xe7\xba\xa7.str",
                                     "\xe4\xb8\xbb\xe9\xa2\x98.str"};
CatalogueConfig g_config;
std::string_view g_texts[3];

void check_block_list(const fs::path& p) {
  const std::vector<unsigned char> b = fuzz::read_file(p);
  std::size_t at = 0;
  while (at < b.size()) {
    std::size_t code_length = 0;
    while (at + code_length < b.size() && b[at + code_length] != 0) ++code_length;
    FUZZ_CHECK(code_length > 0, "%s: entry at %zu has no code", p.c_str(), at);
    const std::size_t width = code_length + k_block_entry_fixed;
    FUZZ_CHECK(at + width <= b.size(), "%s: entry at %zu cut short (%zu bytes left, %zu wanted)", p.c_str(),
               at, b.size() - at, width);
    const std::string_view bytes(reinterpret_cast<const char*>(b.data()), b.size());
    FUZZ_CHECK(block_list_separator_at(bytes, at + code_length), "%s: entry at %zu has no separator",
               p.c_str(), at);
    at += width;
  }
}

}  // namespace

// The catalogue server of this program: the three texts of the current input, by path.
Bytes http_download(const Text& url, const DownloadOptions&) {
  const std::string_view paths[3] = {k_catalogue_path, k_rating_path, k_theme_path};
  for (int i = 0; i < 3; ++i) {
    if (url.size() >= paths[i].size() &&
        url.compare(url.size() - paths[i].size(), paths[i].size(), paths[i]) == 0)
      return Bytes(g_texts[i].begin(), g_texts[i].end());
  }
  return {};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_run_dir = fuzz::scratch_dir("blocks");
  fs::create_directories(g_run_dir / "userdata" / "SelfData");
  set_run_directory_from_system(g_run_dir.string());
  g_config = {run_directory(), "127.0.0.1:1"};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t zero = from <= input.size() ? input.find('\0', from) : std::string_view::npos;
    const std::size_t end = zero == std::string_view::npos ? input.size() : zero;
    g_texts[i] = from <= input.size() ? input.substr(from, end - from) : std::string_view{};
    from = end + 1;
  }
  std::error_code ec;
  std::vector<std::vector<unsigned char>> first;
  for (const std::size_t work_memory : {std::size_t(0), std::size_t(1)}) {
    for (const auto& e : fs::directory_iterator(g_run_dir / "userdata" / "SelfData", ec))
      fs::remove_all(e.path(), ec);

    CatalogueConfig config = g_config;
    config.work_memory = work_memory;
    CatalogueEvents events;
    block_catalogue_update(config, events);

    std::vector<std::vector<unsigned char>> written;
    for (const auto& e : fs::directory_iterator(g_run_dir / "userdata" / "SelfData", ec)) {
      FUZZ_CHECK(e.path().extension() == ".str", "unexpected file %s", e.path().c_str());
      check_block_list(e.path());
    }
    for (const char* name : k_list_names)
      written.push_back(fuzz::read_file(g_run_dir / "userdata" / "SelfData" / name));
    if (work_memory == 0) {
      first = std::move(written);
    } else {
      for (std::size_t i = 0; i < written.size(); ++i)
        FUZZ_CHECK(written[i] == first[i], "%s differs when written with the least work memory",
                   k_list_names[i]);
    }
  }
  return 0;
}
