// The block catalogue update against the loopback server: GBK catalogues and XML lists in,
// the five block list files out, compared byte for byte with entries spelled from the
// layout (code, four zero bytes, 244-byte name field).
#include "blocks/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/disk.hpp"
#include "base/numbers.hpp"
#include "base/run_lock.hpp"
#include "base/system.hpp"
#include "formats/catalogue_markers.hpp"
#include "support/block_entry.hpp"
#include "support/allocation_probe.hpp"
#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_limits.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char* const k_files[5] = {
    "\\userdata\\SelfData\\\xd0\xd0\xd2\xb5.str",  // 行业.str
    "\\userdata\\SelfData\\\xb8\xc5\xc4\xee.str",  // 概念.str
    "\\userdata\\SelfData\\\xb5\xd8\xd3\xf2.str",  // 地域.str
    "\\userdata\\SelfData\\\xc6\xc0\xbc\xb6.str",  // 评级.str
    "\\userdata\\SelfData\\\xd6\xf7\xcc\xe2.str",  // 主题.str
};
// The catalogue's words in GBK: its section markers, the names of its blocks, and the texts
// of the rating and theme lists.
const std::string k_industry = "[\xd0\xd0\xd2\xb5]";                      // [行业]
const std::string k_concept = "[\xb8\xc5\xc4\xee]";                       // [概念]
const std::string k_region = "[\xb5\xd8\xd3\xf2]";                        // [地域]
const std::string k_csrc = "[\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5]";  // [证监会行业]
const std::string k_version = "[\xb0\xe6\xb1\xbe]";                       // [版本]
const std::string k_bank = "\xd2\xf8\xd0\xd0";                            // 银行
const std::string k_securities = "\xd6\xa4\xc8\xaf";                      // 证券
const std::string k_brokers = "\xc8\xaf\xc9\xcc";                         // 券商
const std::string k_state_owned = "\xd1\xeb\xc6\xf3";                     // 央企
const std::string k_mixed = "\xd4\xd3";                                   // 杂
const std::string k_shanghai = "\xc9\xcf\xba\xa3";                        // 上海
const std::string k_shenzhen = "\xc9\xee\xdb\xda";                        // 深圳
const std::string k_finance = "\xbd\xf0\xc8\xda";                         // 金融
const std::string k_overweight = "\xd4\xf6\xb3\xd6";                      // 增持
const std::string k_buy = "\xc2\xf2\xc8\xeb";                             // 买入
const std::string k_long = "\xb3\xa4";                                    // 长
const std::string k_no_equals = "\xce\xde\xb5\xc8\xba\xc5";               // 无等号
// The smallest catalogue that is processed: one industry line, the other sections empty.
const std::string k_one_bank =
    k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_region + "\r\n" + k_csrc + "\r\n";
enum { k_industries, k_concepts, k_regions, k_ratings, k_themes };

std::string zeros(std::size_t n) { return std::string(n, '\0'); }
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// One entry as the host reads it; name at most 244 bytes.
// An XML list whose pieces after "<line no=" are the given lines.
std::string xml_list(const std::vector<std::string>& lines) {
  std::string out = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<list date=\"20130104\">\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "<line no=\"" + std::to_string(i + 1) + "\">" + lines[i] + "</line>\r\n";
  }
  return out + "</list>\r\n";
}
std::string rating_line(const std::string& code, const std::string& rating) {
  return "<stk>" + code + "</stk><name>x</name><dat>20130104_" + rating + "</dat>";
}
std::string theme_line(const std::string& code, const std::string& theme) {
  return "<stk>" + code + "</stk><dat col=\"2\">x</dat><dat col=\"7\">" + theme + "</dat>";
}
// Ten well-formed lines: the smallest list that is taken.
std::vector<std::string> ten(std::string (*line)(const std::string&, const std::string&),
                             const std::string& text) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back(line("SH60000" + std::to_string(i), text));
  return lines;
}
std::string ten_entries(const std::string& text) {
  std::string out;
  for (int i = 0; i < 10; ++i) out += block_entry("SH60000" + std::to_string(i), text);
  return out;
}

LoopbackResponse answer(const std::string& body) { return loopback_answer(body, {"Content-Type: text/plain; charset=gbk"}); }
LoopbackResponse no_answer() {
  LoopbackResponse r;
  r.mode = LoopbackResponse::Mode::close_at_once;
  return r;
}

const std::string k_old = "old contents";

// Counts the industry lines the update reports, and records its waits for the lock.
class RecordingCatalogueEvents : public CatalogueEvents {
 public:
  void industry_line() override { ++industry_lines; }
  void working() override { ++working_calls; }
  void waiting(const Text& relative_path, const Text& lock_path, std::int32_t wait_ms) override {
    waits.push_back({relative_path, lock_path, wait_ms});
  }
  struct Wait {
    Text relative_path, lock_path;
    std::int32_t wait_ms;
  };
  int industry_lines = 0;
  int working_calls = 0;
  std::vector<Wait> waits;
};

// A test clock that every sleep moves on, and another writer that lets go of the run
// directory's lock once the update has slept a given time.
std::atomic<std::int32_t> g_now{0};
std::atomic<std::int32_t> g_slept{0};
std::atomic<std::int32_t> g_let_go_after{-1};  // -1: never
RunLock* g_other_writer = nullptr;
std::int32_t test_uptime() { return g_now; }
void test_sleep(std::int32_t ms) {
  g_now += ms;
  g_slept += ms;
  if (g_let_go_after >= 0 && g_slept >= g_let_go_after && g_other_writer != nullptr)
    g_other_writer->release();
}

class CatalogueUpdate : public ::testing::Test {
 protected:
  void TearDown() override {
    set_disk_hooks({});
    set_clock_hooks({});
  }
  void SetUp() override {
    dir_.make_dirs("\\userdata\\SelfData");
    for (const char* f : k_files) dir_.write(f, k_old);
    config_ = {dir_.path(), server_.address()};
    serve_rating(answer(xml_list(ten(rating_line, k_overweight))));
    serve_theme(answer(xml_list(ten(theme_line, k_finance))));
  }

  CatalogueReport update() { return block_catalogue_update(config_, events_); }

  void serve_catalogue(const LoopbackResponse& r) { server_.set(k_catalogue_path, r); }
  void serve_catalogue(const std::string& body) { serve_catalogue(answer(body)); }
  void serve_rating(const LoopbackResponse& r) { server_.set(k_rating_path, r); }
  void serve_theme(const LoopbackResponse& r) { server_.set(k_theme_path, r); }

  std::string file(int list) const { return dir_.read(k_files[list]); }
  std::size_t files_in_self_data() const {
    const std::filesystem::path folder(dir_.join("\\userdata\\SelfData"));
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  }
  bool requested(const char* path) const {
    for (const RecordedRequest& r : server_.requests()) {
      if (r.request_line.find(std::string(" ") + path + " ") != std::string::npos) return true;
    }
    return false;
  }

  LoopbackServer server_;
  TempDir dir_;
  CatalogueConfig config_;
  RecordingCatalogueEvents events_;
};

TEST_F(CatalogueUpdate, WritesTheFiveFilesFromTheirSources) {
  serve_catalogue(k_version + "\r\n20130104\r\n" + k_industry + "\r\n" + k_bank + "=SH600000 SZ000001\r\n" +
                  k_securities + "=SH600030\r\n" + k_concept + "\r\n" + k_brokers + "=SH600030 SZ000776\r\n" +
                  k_state_owned + "=SH601398 SH600030\r\n" + k_region + "\r\n" + k_shanghai +
                  "=SH600000\r\n" + k_shenzhen + "=SZ000001 SH600030\r\n" + k_csrc + "\r\n" + k_finance +
                  "=SH600000 SZ000001\r\n");
  const CatalogueReport report = update();

  EXPECT_TRUE(report.processed);
  EXPECT_EQ(file(k_industries),
            block_entry("SH600000", k_bank) + block_entry("SZ000001", k_bank) + block_entry("SH600030", k_securities));
  EXPECT_EQ(file(k_concepts), block_entry("SH600000", "") + block_entry("SZ000001", "") +
                                  block_entry("SH600030", k_brokers + "," + k_state_owned + ","));
  EXPECT_EQ(file(k_regions),
            block_entry("SH600000", k_shanghai) + block_entry("SZ000001", k_shenzhen) + block_entry("SH600030", k_shenzhen));
  EXPECT_EQ(file(k_ratings), ten_entries(k_overweight));
  EXPECT_EQ(file(k_themes), ten_entries(k_finance));
  const int entries[5] = {3, 3, 3, 10, 10};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(report.lists[i].written);
    EXPECT_EQ(report.lists[i].entries, entries[i]);
    EXPECT_EQ(report.lists[i].relative_path, k_files[i]);
  }

  // One event per industry line (the plug-in's balloon for each).
  EXPECT_EQ(events_.industry_lines, 2);
}

TEST_F(CatalogueUpdate, CatalogueSectionsDecideWhichFilesAreWritten) {
  const std::optional<std::string> untouched;
  const std::string ten_ratings = ten_entries(k_overweight);
  const std::string ten_themes = ten_entries(k_finance);
  const struct {
    const char* what;
    std::optional<std::string> catalogue;  // none: the server closes without answering
    bool processed;
    std::optional<std::string> files[5];
    std::string note;  // of the list whose section the missing marker would have ended, and the ones after it
    int noted_from;    // the first list with the note (the ratings and themes never have it); 5: none
  } cases[] = {
      {"download failed",
       std::nullopt,
       false,
       {untouched, untouched, untouched, untouched, untouched},
       "",
       5},
      {"no [行业]",
       k_concept + "\r\n" + k_brokers + "=SH600030\r\n",
       false,
       {untouched, untouched, untouched, untouched, untouched},
       "",
       5},
      {"[行业] without CR LF",
       k_industry + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_region + "\r\n" + k_csrc + "\r\n",
       false,
       {untouched, untouched, untouched, untouched, untouched},
       "",
       5},
      {"nothing after [行业]",
       k_version + "\r\n" + k_industry + "\r\n",
       false,
       {untouched, untouched, untouched, untouched, untouched},
       "",
       5},
      {"[概念] missing",
       k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_region + "\r\n" + k_shanghai + "=SH600000\r\n" +
           k_csrc + "\r\nx\r\n",
       true,
       {"", "", "", ten_ratings, ten_themes},
       "no " + k_concept + " section after " + k_industry,
       k_industries},
      {"[地域] missing",
       k_industry + "\r\n" + k_bank + "=SH600000 SZ000001\r\n" + k_concept + "\r\n" + k_brokers +
           "=SH600000\r\n",
       true,
       {block_entry("SH600000", k_bank) + block_entry("SZ000001", k_bank), block_entry("SH600000", "") + block_entry("SZ000001", ""),
        "", ten_ratings, ten_themes},
       "no " + k_region + " section after " + k_concept,
       k_concepts},
      {"[证监会行业] missing",
       k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_brokers + "=SH600000\r\n" +
           k_region + "\r\n" + k_shanghai + "=SH600000\r\n",
       true,
       {block_entry("SH600000", k_bank), block_entry("SH600000", k_brokers + ","), "", ten_ratings, ten_themes},
       "no " + k_csrc + " section after " + k_region,
       k_regions},
      {"[证监会行业] last with nothing after it reads as missing",
       k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_region + "\r\n" + k_shanghai +
           "=SH600000\r\n" + k_csrc + "\r\n",
       true,
       {block_entry("SH600000", k_bank), block_entry("SH600000", ""), "", ten_ratings, ten_themes},
       "no " + k_csrc + " section after " + k_region,
       k_regions},
      {"every marker",
       k_one_bank + "x\r\n",
       true,
       {block_entry("SH600000", k_bank), block_entry("SH600000", ""), "", ten_ratings, ten_themes},
       "",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : k_files) dir_.write(f, k_old);
    server_.clear_requests();
    if (c.catalogue) {
      serve_catalogue(*c.catalogue);
    } else {
      serve_catalogue(no_answer());
    }
    const CatalogueReport report = update();
    EXPECT_EQ(report.processed, c.processed);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(k_files[i]);
      EXPECT_EQ(file(i), c.files[i].value_or(k_old));
      EXPECT_EQ(report.lists[i].written, c.files[i].has_value());
      if (!c.files[i]) {
        EXPECT_FALSE(report.lists[i].reason.empty());
      }
      EXPECT_EQ(report.lists[i].note, i >= c.noted_from && i <= k_regions ? c.note : "");
    }
    // Without a catalogue the lists are not even asked for.
    EXPECT_EQ(requested(k_rating_path), c.processed);
    EXPECT_EQ(requested(k_theme_path), c.processed);
  }
}

// A download cut short (short of its Content-Length, or chunked without its last chunk) is a
// failed one: a cut catalogue writes nothing and asks for neither XML list, a cut rating or
// theme list keeps its file, and each says that it did not come whole and how much came.
TEST_F(CatalogueUpdate, CutDownloadKeepsItsFiles) {
  // A catalogue whose first half holds [行业] and [概念] but no [地域]: taken whole, it would
  // write 地域.str empty.
  const std::string catalogue = k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" +
                                k_brokers + "=SH600000\r\n" + k_region + "\r\n" + k_shanghai +
                                "=SH600000\r\n" + k_csrc + "\r\n" + std::string(200, 'x') + "\r\n";
  const std::string ratings = xml_list(ten(rating_line, k_buy));
  const std::string themes = xml_list(ten(theme_line, k_long));
  const auto cut = [](const std::string& body, bool chunked) {
    LoopbackResponse r = answer(body + body);  // the first half is all that comes
    r.mode = LoopbackResponse::Mode::close_mid_body;
    r.chunked = chunked;
    return r;
  };
  const struct {
    const char* what;
    int cut_list;  // k_industries: the catalogue
    bool chunked;
    const char* reason;
  } cases[] = {
      {"catalogue", k_industries, false, "the catalogue did not come whole"},
      {"catalogue, chunked", k_industries, true, "the catalogue did not come whole"},
      {"rating list", k_ratings, false, "the rating list did not come whole"},
      {"theme list, chunked", k_themes, true, "the theme list did not come whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.chunked && k_chunked_cut_unseen) continue;
    for (const char* f : k_files) dir_.write(f, k_old);
    serve_catalogue(c.cut_list == k_industries ? cut(catalogue, c.chunked) : answer(catalogue));
    serve_rating(c.cut_list == k_ratings ? cut(ratings, c.chunked) : answer(ratings));
    serve_theme(c.cut_list == k_themes ? cut(themes, c.chunked) : answer(themes));
    server_.clear_requests();
    const CatalogueReport report = update();
    const std::size_t half = (c.cut_list == k_industries ? catalogue
                              : c.cut_list == k_ratings  ? ratings
                                                         : themes)
                                 .size();
    const std::string figures =
        c.chunked
            ? "received " + group_digits(static_cast<long long>(half)) + " bytes, without its last chunk"
            : "received " + group_digits(static_cast<long long>(half)) + " of " +
                  group_digits(static_cast<long long>(2 * half)) + " bytes";
    EXPECT_EQ(report.processed, c.cut_list != k_industries);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(k_files[i]);
      if (c.cut_list == k_industries || i == c.cut_list) {
        EXPECT_EQ(file(i), k_old);
        EXPECT_FALSE(report.lists[i].written);
        EXPECT_NE(report.lists[i].reason.find(c.reason), std::string::npos) << report.lists[i].reason;
        EXPECT_NE(report.lists[i].reason.find(figures), std::string::npos) << report.lists[i].reason;
        if (c.cut_list != k_industries) {
          EXPECT_TRUE(report.lists[i].failed);
        }
      } else {
        EXPECT_TRUE(report.lists[i].written);
      }
    }
    // A cut catalogue asks for nothing more.
    EXPECT_EQ(requested(k_rating_path), c.cut_list != k_industries);
  }
}

// The disk fills up while the concept list is written: its entries (the only ones that name
// k_brokers, 券商) find no room.
Status no_room_for_concepts(DiskFile f, std::int64_t offset, const void* data, std::int64_t n) {
  const std::string_view bytes(static_cast<const char*>(data), static_cast<std::size_t>(n));
  if (bytes.find(k_brokers) != std::string_view::npos) return status_of(StatusCode::no_space, 28);
  return disk_write_at(f, offset, data, n);
}

// A list that fails fails alone: memory running out while a download becomes a text or while
// a list is built, or the disk filling up, fails that list (or the catalogue's three), its
// file as it was; every other list is still written.
TEST_F(CatalogueUpdate, ListThatFailsFailsAlone) {
  serve_catalogue(k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_brokers +
                  "=SH600000\r\n" + k_region + "\r\n" + k_shanghai + "=SH600000\r\n" + k_csrc + "\r\nx\r\n");
  const std::string written[5] = {block_entry("SH600000", k_bank), block_entry("SH600000", k_brokers + ","),
                                  block_entry("SH600000", k_shanghai), ten_entries(k_overweight),
                                  ten_entries(k_finance)};
  const struct {
    const char* what;
    std::optional<FaultPoint> point;  // none: the disk fills up
    int pass;
    std::vector<int> failing;
    const char* reason;
  } cases[] = {
      {"the catalogue becomes a text", FaultPoint::catalogue_text, 1, {0, 1, 2}, "out of memory"},
      {"the rating list becomes a text", FaultPoint::catalogue_text, 2, {3}, "out of memory"},
      {"the theme list becomes a text", FaultPoint::catalogue_text, 3, {4}, "out of memory"},
      {"the industries are built", FaultPoint::catalogue_list, 1, {0}, "out of memory"},
      {"the concepts are built", FaultPoint::catalogue_list, 2, {1}, "out of memory"},
      {"the regions are built", FaultPoint::catalogue_list, 3, {2}, "out of memory"},
      {"the ratings are built", FaultPoint::catalogue_list, 4, {3}, "out of memory"},
      {"the themes are built", FaultPoint::catalogue_list, 5, {4}, "out of memory"},
      {"the disk fills up with the concepts", std::nullopt, 0, {1}, "the file could not be replaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : k_files) dir_.write(f, k_old);
    server_.clear_requests();
    fault_disarm_all();
    if (c.point) {
      fault_arm(*c.point, c.pass);
    } else {
      set_disk_hooks({no_room_for_concepts, nullptr});
    }
    CatalogueReport report;
    EXPECT_NO_THROW(report = update());
    set_disk_hooks({});
    EXPECT_EQ(fault_thrown(), c.point ? 1 : 0);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(k_files[i]);
      const bool fails = std::find(c.failing.begin(), c.failing.end(), i) != c.failing.end();
      EXPECT_EQ(report.lists[i].written, !fails);
      EXPECT_EQ(report.lists[i].failed, fails);
      EXPECT_EQ(report.lists[i].reason, fails ? c.reason : "");
      EXPECT_EQ(file(i), fails ? k_old : written[i]);
    }
    if (!c.point) {
      EXPECT_EQ(report.lists[k_concepts].write_status.code, StatusCode::no_space);
    }
    // Both XML lists are asked for whatever failed before them, and no temporary is left.
    EXPECT_TRUE(requested(k_rating_path));
    EXPECT_TRUE(requested(k_theme_path));
    EXPECT_EQ(files_in_self_data(), 5u);
  }
  fault_disarm_all();
}

// Each list takes the run directory's lock while its file is replaced. While another writer
// holds it the update waits, said once, at most the bound for all its lists together; a
// list whose lock was not had is not replaced, and the report says why.
TEST_F(CatalogueUpdate, ListsAreReplacedOnlyWithTheRunDirectorysLock) {
  serve_catalogue(k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_brokers +
                  "=SH600000\r\n" + k_region + "\r\n" + k_shanghai + "=SH600000\r\n" + k_csrc + "\r\nx\r\n");
  const std::string written[5] = {block_entry("SH600000", k_bank), block_entry("SH600000", k_brokers + ","),
                                  block_entry("SH600000", k_shanghai), ten_entries(k_overweight),
                                  ten_entries(k_finance)};
  const struct {
    const char* what;
    bool folder_in_its_place;   // else another writer holds it
    std::int32_t let_go_after;  // ms the update has waited; -1: never
    bool written;
    std::int32_t slept;
    const char* reason_begins;
  } cases[] = {
      {"the other writer lets go while the update waits", false, 2500, true, 2500, ""},
      {"the other writer keeps it", false, -1, false, 600000,
       "zuraded.lock is held by another writer of the run directory (waited 600 s)"},
      {"a folder in the lock file's place", true, -1, false, 0, "zuraded.lock could not be taken: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : k_files) dir_.write(f, k_old);
    events_.waits.clear();
    server_.clear_requests();
    RunLock other;
    if (c.folder_in_its_place) {
      std::filesystem::remove(std::filesystem::path(dir_.join(k_run_lock_file)));
      dir_.make_dirs(k_run_lock_file);
    } else {
      ASSERT_TRUE(other.acquire(dir_.path(), 0).ok());
    }
    g_now = 2147480000;  // near the counter's wrap
    g_slept = 0;
    g_let_go_after = c.let_go_after;
    g_other_writer = &other;
    set_clock_hooks({test_uptime, test_sleep});
    const CatalogueReport report = update();
    set_clock_hooks({});
    g_other_writer = nullptr;

    EXPECT_EQ(g_slept, c.slept);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(k_files[i]);
      EXPECT_EQ(report.lists[i].written, c.written);
      EXPECT_EQ(report.lists[i].failed, !c.written);
      EXPECT_EQ(report.lists[i].lock_status.ok(), c.written);
      EXPECT_EQ(report.lists[i].reason.substr(0, std::strlen(c.reason_begins)), c.reason_begins);
      EXPECT_EQ(file(i), c.written ? written[i] : k_old);
    }
    if (c.folder_in_its_place) {
      EXPECT_TRUE(events_.waits.empty());
      std::filesystem::remove(std::filesystem::path(dir_.join(k_run_lock_file)));
    } else {
      // Said once, by the first list, with the lock file and the bound.
      ASSERT_EQ(events_.waits.size(), 1u);
      EXPECT_EQ(events_.waits[0].relative_path, k_files[k_industries]);
      EXPECT_EQ(events_.waits[0].lock_path, dir_.path() + k_run_lock_file);
      EXPECT_EQ(events_.waits[0].wait_ms, 600000);
    }
    EXPECT_TRUE(requested(k_theme_path));
    EXPECT_EQ(files_in_self_data(), 5u);
  }
}

#ifdef _WIN32
// The plug-in's update waits on the terminal's user-interface thread: once the terminal's
// loop is told to quit, it waits no longer, and the quit message stays for that loop.
TEST_F(CatalogueUpdate, WaitForTheLockEndsWhenTheTerminalCloses) {
  serve_catalogue(k_one_bank);
  RunLock other;
  ASSERT_TRUE(other.acquire(dir_.path(), 0).ok());
  PostQuitMessage(9);
  const CatalogueReport report = update();
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(report.lists[i].written) << k_files[i];
    EXPECT_EQ(report.lists[i].lock_status.code, StatusCode::in_use) << k_files[i];
    EXPECT_EQ(file(i), k_old) << k_files[i];
  }
  EXPECT_EQ(events_.waits.size(), 1u);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 9u);
}
#endif

TEST_F(CatalogueUpdate, IndustryLinesNeedExactlyOneEqualsSign) {
  serve_catalogue(k_industry + "\r\n" +
                  "A=B=C\r\n"
                  "A==SH600016\r\n"
                  "A=\r\n"
                  "SH600016\r\n"
                  "\r\n"
                  "=SH600000\r\n" +
                  k_bank + "=SH601398 SH600000\r\n" + k_securities +
                  "=SH600030  SZ000776 \r\n" +  // two spaces in a row: an empty code; one at the end: none
                  k_concept + "\r\n" + k_region + "\r\n" + k_csrc + "\r\n");
  const CatalogueReport report = update();

  EXPECT_EQ(file(k_industries), block_entry("SH600000", "") + block_entry("SH601398", k_bank) +
                                    block_entry("SH600000", k_bank) + block_entry("SH600030", k_securities) +
                                    block_entry("SZ000776", k_securities));
  // The industry codes in order, duplicates kept, empty codes left out.
  EXPECT_EQ(file(k_concepts), block_entry("SH600000", "") + block_entry("SH601398", "") + block_entry("SH600000", "") +
                                  block_entry("SH600030", "") + block_entry("SZ000776", ""));
  EXPECT_EQ(report.lists[k_industries].entries, 5);
  EXPECT_EQ(report.lists[k_concepts].entries, 5);
  // Five lines without exactly one "=" and one empty code.
  EXPECT_EQ(report.lists[k_industries].skipped, 6);
  EXPECT_EQ(events_.industry_lines, 3);  // one per line used
}

TEST_F(CatalogueUpdate, ConceptTextNamesEveryConceptLineContainingTheCode) {
  const std::string related = "SH600000\xcf\xe0\xb9\xd8";  // SH600000相关
  const std::string concepts =
      k_concept + "\r\n" + k_brokers + "=SH600030 SZ000776\r\n" + k_state_owned + "=SH601398 SH600030\r\n" +
      related + "=SZ000002\r\n" +                // matched in the name part
      "\xce\xde\xb5\xc8\xba\xc5 SZ000776\r\n" +  // 无等号: an empty name and its comma
      "\xd0\xa1\xd0\xb4=sh601398\r\n" +          // 小写: the code is matched with its case
      "\xb0SH601398=SZ000002\r\n" +              // its bytes only from the middle of a double-byte unit
      k_region + "\r\n" + k_shanghai + "=SH600000\r\n" + k_csrc + "\r\n" + k_finance + "=SH600000\r\n";
  const std::string expected = block_entry("SH601398", k_state_owned + ",") + block_entry("SH600000", related + ",") +
                               block_entry("SH600030", k_brokers + "," + k_state_owned + ",") +
                               block_entry("SZ000776", k_brokers + ",,") + block_entry("SH600000", related + ",");
  // Codes of many lengths take the search line by line; the texts stay the same.
  const std::string k_sz_concepts = k_brokers + "," + related + ",,\xb0SH601398,";
  const struct {
    const char* what;
    std::string more_industries;
    std::string more_entries;
  } cases[] = {
      {"codes of one length", "", ""},
      {"codes of six lengths", k_mixed + "=SZ SZ0 SZ00 SZ000 SZ0007\r\n",
       block_entry("SZ", k_sz_concepts) + block_entry("SZ0", k_sz_concepts) + block_entry("SZ00", k_sz_concepts) +
           block_entry("SZ000", k_sz_concepts) + block_entry("SZ0007", k_brokers + ",,")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve_catalogue(k_industry + "\r\n" + k_bank + "=SH601398 SH600000\r\n" + k_securities +
                    "=SH600030 SZ000776 SH600000\r\n" + c.more_industries + concepts);
    update();
    EXPECT_EQ(file(k_concepts), expected + c.more_entries);
    EXPECT_EQ(file(k_regions), block_entry("SH600000", k_shanghai));
  }
}

// A concept line names its concept once for a code, however often the code stands in it (in
// its code list twice, or in its name and in its list).
TEST_F(CatalogueUpdate, CodeTwiceInOneConceptLineNamesTheConceptOnce) {
  const std::string family = "SH600030\xcf\xb5";  // SH600030系
  const std::string concepts = k_concept + "\r\n" + k_brokers + "=SH600030 SH600030\r\n" + family +
                               "=SZ000776 SH600030\r\n" + "\xce\xde\xb9\xd8=SZ000776\r\n" +  // 无关
                               k_region + "\r\n" + k_csrc + "\r\n";
  const std::string k_named = k_brokers + "," + family + ",";
  const struct {
    const char* what;
    std::string more_industries;
    std::string more_entries;
  } cases[] = {
      {"codes of one length", "", ""},
      // Codes of which some are the starts of others, found in the same place of a line.
      {"codes of six lengths", k_mixed + "=SH SH6 SH60 SH600 SH6000\r\n",
       block_entry("SH", k_named) + block_entry("SH6", k_named) + block_entry("SH60", k_named) + block_entry("SH600", k_named) +
           block_entry("SH6000", k_named)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve_catalogue(k_industry + "\r\n" + k_securities + "=SH600030\r\n" + c.more_industries + concepts);
    update();
    EXPECT_EQ(file(k_concepts), block_entry("SH600030", k_named) + c.more_entries);
  }
}

// However little memory the concept texts are given, they come out the same: the codes are
// taken in more rounds (one code a round at the least), and a code that alone would take
// too much of it is looked for line by line.
TEST_F(CatalogueUpdate, ConceptTextsComeOutTheSameInRounds) {
  const std::string long_code(300, 'L');
  const std::string long_name = repeat(k_long, 100);  // 200 bytes
  serve_catalogue(k_industry + "\r\n" + k_bank + "=SH600000 SZ000001 A\r\n" + k_securities +
                  "=SH600030 SH600000 " + long_code + "\r\n" + k_mixed + "=A SZ000001 SH600030\r\n" +
                  k_concept + "\r\n" + k_brokers + "=SH600030 SZ000001\r\n" + k_state_owned +
                  "=SH600000 SH600030 A\r\n" + long_name + "=" + long_code + " SH600000\r\n" + k_no_equals +
                  " A SZ000001\r\n" + k_region + "\r\n" + k_csrc + "\r\n");
  const std::string brokers = k_brokers + ",,", both = k_brokers + "," + k_state_owned + ",";
  const std::string with_long = k_state_owned + "," + long_name + ",";
  const std::string expected =
      block_entry("SH600000", with_long) + block_entry("SZ000001", brokers) + block_entry("A", k_state_owned + ",,") +
      block_entry("SH600030", both) + block_entry("SH600000", with_long) + long_code + zeros(4) + long_name + "," +
      zeros(43) + block_entry("A", k_state_owned + ",,") + block_entry("SZ000001", brokers) + block_entry("SH600030", both);
  const std::size_t work_memories[] = {0, 1, 4000, 100000};
  for (const std::size_t work_memory : work_memories) {
    SCOPED_TRACE(work_memory);
    dir_.write(k_files[k_concepts], k_old);
    config_.work_memory = work_memory;
    const CatalogueReport report = update();
    EXPECT_TRUE(report.lists[k_concepts].written);
    EXPECT_EQ(report.lists[k_concepts].entries, 9);
    EXPECT_EQ(file(k_concepts), expected);
  }
}

// A long list is no stretch of silence: while the industry, concept or region list is built,
// the events hear every thousand or so lines, or every few hundred KiB of long lines, that the
// update is working (the plug-in's window answers there).
TEST_F(CatalogueUpdate, LongListsTellTheEventsThatTheUpdateIsWorking) {
  const std::size_t n = 5000;
  std::string many_lines, long_lines;
  for (std::size_t i = 0; i < n; ++i) many_lines += "N" + std::to_string(i) + "=SH600000\r\n";
  for (int i = 0; i < 16; ++i)
    long_lines += "C" + std::to_string(i) + "=" + repeat("SH600000 ", 8000) + "\r\n";
  const std::string one_line = k_bank + "=SH600000\r\n";
  const struct {
    const char* name;
    std::string catalogue;
  } cases[] = {
      {"industry lines", catalogue_text(many_lines, one_line, one_line, one_line)},
      {"concept lines", catalogue_text(one_line, many_lines, one_line, one_line)},
      {"region lines", catalogue_text(one_line, one_line, many_lines, one_line)},
      {"16 concept lines of 72 KB", catalogue_text(one_line, long_lines, one_line, one_line)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events_ = RecordingCatalogueEvents();
    serve_catalogue(c.catalogue);
    const CatalogueReport report = update();
    for (const int list : {k_industries, k_concepts, k_regions}) EXPECT_GT(report.lists[list].entries, 0);
    EXPECT_GE(events_.working_calls, 4);
  }
}

// The update's memory follows the catalogue's size, however many lists a code stands in: a
// code's entries go to the files as they are made, and the concept texts are worked out in
// rounds that fit the memory they are given. The bound is 4 times the catalogue and 1 MiB.
TEST_F(CatalogueUpdate, MemoryFollowsTheCatalogueNotItsMemberships) {
  std::mt19937 random(7);
  auto code_of = [](std::size_t n) { return "SH" + std::to_string(600000 + n); };
  auto name_of = [](const char* kind, std::size_t n) { return kind + std::to_string(n); };
  struct Shape {
    const char* what;
    std::size_t codes, industry_lines, codes_per_industry, concept_lines, codes_per_concept, name_bytes;
    bool work_memory_twice_the_catalogue;  // else the default
  };
  const Shape shapes[] = {
      {"every code in many industries", 200, 1000, 30, 100, 10, 4, false},
      {"many codes, each in many concepts of long names", 20000, 200, 100, 50, 2000, 240, true},
      // More codes than one round of the default takes: the rounds fit three times the
      // catalogue, without the room that one round alone may take.
      {"more codes than one round takes", 120000, 1200, 100, 50, 200, 4, false},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::string catalogue = k_industry + "\r\n";
    for (std::size_t i = 0; i < shape.industry_lines; ++i) {
      catalogue += name_of("I", i) + "=";
      for (std::size_t k = 0; k < shape.codes_per_industry; ++k)
        catalogue +=
            (k ? " " : "") + code_of(shape.codes > shape.industry_lines * shape.codes_per_industry / 2
                                         ? (i * shape.codes_per_industry + k) % shape.codes
                                         : random() % shape.codes);
      catalogue += "\r\n";
    }
    catalogue += k_concept + "\r\n";
    for (std::size_t i = 0; i < shape.concept_lines; ++i) {
      const std::string name = name_of("C", i);
      catalogue += name + std::string(shape.name_bytes - std::min(name.size(), shape.name_bytes), 'n') + "=";
      for (std::size_t k = 0; k < shape.codes_per_concept; ++k)
        catalogue += (k ? " " : "") + code_of(random() % shape.codes);
      catalogue += "\r\n";
    }
    catalogue += k_region + "\r\n" + k_shanghai + "=SH600000\r\n" + k_csrc + "\r\n";
    serve_catalogue(catalogue);
    config_.work_memory = shape.work_memory_twice_the_catalogue ? 2 * catalogue.size() : 0;

    heap_watch_this_thread();
    const CatalogueReport report = update();
    heap_watch_stop();
    const auto bound = static_cast<std::int64_t>(4 * catalogue.size() + (1u << 20));
    EXPECT_LE(heap_watch_peak(), bound) << "catalogue of " << catalogue.size() << " bytes";
    const std::size_t entries = shape.industry_lines * shape.codes_per_industry;
    EXPECT_TRUE(report.lists[k_industries].written);
    EXPECT_TRUE(report.lists[k_concepts].written);
    EXPECT_EQ(report.lists[k_concepts].entries, static_cast<int>(entries));
    EXPECT_EQ(file(k_concepts).size(), entries * 256);
    // The two lists of the industry codes alone are more than the bound.
    EXPECT_GT(static_cast<std::int64_t>(2 * entries * 256), bound);
  }
}

TEST_F(CatalogueUpdate, LongNamesAreCutAtACharacterBoundary) {
  const std::string zhong = "\xd6\xd0", yin = "\xd2\xf8", hu = "\xbb\xa6", guo = "\xb9\xfa";  // 中 银 沪 国
  const std::string long_concept = "ab" + repeat(zhong, 120);                                 // 242 bytes
  const std::string industry_244 = repeat(yin, 122);     // exactly the field
  const std::string region_245 = "x" + repeat(hu, 122);  // one byte over
  serve_catalogue(k_industry + "\r\n" + industry_244 + "=SH600000\r\n" + k_concept + "\r\n" + long_concept +
                  "=SH600000\r\n" + guo + "=SH600000\r\n" + k_region + "\r\n" + region_245 + "=SH600000\r\n" +
                  k_csrc + "\r\nx\r\n");
  const CatalogueReport report = update();

  EXPECT_EQ(file(k_industries), "SH600000" + zeros(4) + industry_244);
  // 243 bytes of "ab中…中," then the two bytes of 国 would pass the limit.
  EXPECT_EQ(file(k_concepts), "SH600000" + zeros(4) + long_concept + "," + zeros(1));
  EXPECT_EQ(file(k_regions), "SH600000" + zeros(4) + "x" + repeat(hu, 121) + zeros(1));
  EXPECT_EQ(report.lists[k_industries].names_cut, 0);
  EXPECT_EQ(report.lists[k_concepts].names_cut, 1);
  EXPECT_EQ(report.lists[k_regions].names_cut, 1);
}

TEST_F(CatalogueUpdate, RatingPiecesNeedACodeAndTheTextAfterTheFirstUnderscore) {
  serve_catalogue(k_one_bank);
  const std::string raised = k_overweight + "_\xc9\xcf\xb5\xf7";                     // 增持_上调
  const std::string neutral = "\xd6\xd0\xd0\xd4", underweight = "\xbc\xf5\xb3\xd6";  // 中性 减持
  serve_rating(answer(xml_list({
      rating_line("SH600000", k_overweight),
      rating_line("SH600016", raised),                         // several "_": after the first
      "<STK>SH601398</STK><DAT>20130104_" + k_buy + "</DAT>",  // tags in upper case
      rating_line("", k_buy),                                  // empty code
      "<stk>SH601988</stk><dat>20130104</dat>",                // no "_"
      rating_line("SZ000001", ""),                             // empty rating
      "<dat>20130104_" + k_buy + "</dat>",                     // no code tag
      rating_line("SH600030", neutral),
      rating_line("SZ000776", underweight),
      rating_line("SH601688", k_buy),
  })));
  const CatalogueReport report = update();

  EXPECT_EQ(file(k_ratings), block_entry("SH600000", k_overweight) + block_entry("SH600016", raised) +
                                 block_entry("SH601398", k_buy) + block_entry("SH600030", neutral) +
                                 block_entry("SZ000776", underweight) + block_entry("SH601688", k_buy));
  EXPECT_EQ(report.lists[k_ratings].entries, 6);
  EXPECT_EQ(report.lists[k_ratings].skipped, 4);
}

TEST_F(CatalogueUpdate, ThemePiecesTakeTheTextAfterTheLastMarker) {
  serve_catalogue(k_one_bank);
  const std::string old_theme = "\xbe\xc9\xcc\xe2", new_theme = "\xd0\xc2\xcc\xe2";  // 旧题 新题
  const std::string infrastructure = "\xbb\xf9\xbd\xa8";                             // 基建
  std::vector<std::string> lines = {
      "<stk>SH600000</stk><dat col=\"7\">" + old_theme + "</dat><dat col=\"7\">" + new_theme +
          "</dat>",                                                 // the last marker
      "<STK>SH600016</STK><DAT COL=\"7\">" + k_finance + "</DAT>",  // upper case
      "<stk>SH601398</stk><dat col=\"2\">x</dat>",                  // no marker
      theme_line("", k_finance),                                    // empty code
      theme_line("SZ000001", ""),                                   // empty theme
  };
  for (int i = 0; i < 5; ++i) lines.push_back(theme_line("SZ00077" + std::to_string(i), infrastructure));
  serve_theme(answer(xml_list(lines)));
  const CatalogueReport report = update();

  std::string expected = block_entry("SH600000", new_theme) + block_entry("SH600016", k_finance);
  for (int i = 0; i < 5; ++i) expected += block_entry("SZ00077" + std::to_string(i), infrastructure);
  EXPECT_EQ(file(k_themes), expected);
  EXPECT_EQ(report.lists[k_themes].skipped, 3);
}

TEST_F(CatalogueUpdate, XmlListsNeedElevenPiecesAfterTheCut) {
  serve_catalogue(k_one_bank);
  std::vector<std::string> nine = ten(rating_line, k_overweight);
  nine.pop_back();
  std::string upper = xml_list(ten(theme_line, k_finance));
  for (std::size_t at = upper.find("<line no="); at != std::string::npos; at = upper.find("<line no=", at)) {
    upper.replace(at, 9, "<LINE NO=");  // the cut is case-sensitive
  }
  const struct {
    const char* what;
    LoopbackResponse rating_answer;
    LoopbackResponse theme_answer;
    std::optional<std::string> rating_file;
    std::optional<std::string> theme_file;
  } cases[] = {
      {"ten pieces and no cut", answer(xml_list(nine)), answer(upper), std::nullopt, std::nullopt},
      {"eleven pieces: ten examined", answer(xml_list(ten(rating_line, k_overweight))),
       answer(xml_list(ten(theme_line, k_finance))), ten_entries(k_overweight), ten_entries(k_finance)},
      {"lists not downloaded", no_answer(), no_answer(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : k_files) dir_.write(f, k_old);
    serve_rating(c.rating_answer);
    serve_theme(c.theme_answer);
    const CatalogueReport report = update();
    EXPECT_EQ(file(k_ratings), c.rating_file.value_or(k_old));
    EXPECT_EQ(file(k_themes), c.theme_file.value_or(k_old));
    EXPECT_EQ(report.lists[k_ratings].written, c.rating_file.has_value());
    EXPECT_EQ(report.lists[k_themes].written, c.theme_file.has_value());
    EXPECT_EQ(file(k_industries), block_entry("SH600000", k_bank));  // the catalogue's files regardless
  }
}

TEST_F(CatalogueUpdate, RemovesTheTemporariesThatAKilledUpdateLeft) {
  // A killed update leaves full-size temporaries beside the lists it was replacing.
  const std::string ended = "." + std::to_string(ended_process_id()) + "-";
  std::vector<std::string> leftovers;
  for (const char* f : k_files) leftovers.push_back(f + ended + "0.tmp");
  leftovers.push_back(k_files[k_concepts] + ended + "12.tmp");
  for (const std::string& f : leftovers) dir_.write(f, std::string(100000, 'x'));
  // The host's own files, and a temporary's name for a file the update does not write.
  const std::string favourites = "\\userdata\\SelfData\\\xd7\xd4\xd1\xa1\xb9\xc9.str";  // 自选股.str
  const std::string others[] = {favourites, favourites + ended + "0.tmp",
                                k_files[k_industries] + std::string(".bak")};
  for (const std::string& f : others) dir_.write(f, "the host's own");
  serve_catalogue(k_one_bank);
  const CatalogueReport report = update();

  for (int i = 0; i < 5; ++i) EXPECT_TRUE(report.lists[i].written) << k_files[i];
  for (const std::string& f : leftovers) EXPECT_FALSE(dir_.exists(f)) << f;
  for (const std::string& f : others) EXPECT_EQ(dir_.read(f), "the host's own") << f;
}

TEST_F(CatalogueUpdate, MissingSelfDataFolderWritesNothingAnywhere) {
  TempDir bare;
  bare.make_dirs("\\userdata");
  config_.run_dir = bare.path();
  serve_catalogue(k_one_bank);
  const CatalogueReport report = update();

  EXPECT_TRUE(report.processed);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(k_files[i]);
    EXPECT_FALSE(report.lists[i].written);
    EXPECT_TRUE(report.lists[i].write_failed);
    EXPECT_EQ(report.lists[i].write_status.code, StatusCode::not_found);
  }
  EXPECT_EQ(report.lists[k_industries].entries, 1);  // built, then dropped
  EXPECT_FALSE(bare.exists("\\userdata\\SelfData"));
}

}  // namespace
