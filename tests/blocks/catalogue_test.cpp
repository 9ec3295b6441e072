// The block catalogue update against the loopback server: GBK catalogues and XML lists in,
// the five block list files out, compared byte for byte with entries spelled from the
// layout (code, four zero bytes, 244-byte name field).
#include "blocks/catalogue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fault_injector.hpp"
#include "support/loopback_server.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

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
std::string entry(const std::string& code, const std::string& name) {
  return code + zeros(4) + name + zeros(244 - name.size());
}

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
  for (int i = 0; i < 10; ++i) out += entry("SH60000" + std::to_string(i), text);
  return out;
}

LoopbackResponse answer(const std::string& body) {
  LoopbackResponse r;
  r.body = body;
  r.headers = {"Content-Type: text/plain; charset=gbk"};
  return r;
}
LoopbackResponse no_answer() {
  LoopbackResponse r;
  r.mode = LoopbackResponse::Mode::close_at_once;
  return r;
}

const std::string k_old = "old contents";

// Counts the industry lines the update reports.
class RecordingCatalogueEvents : public CatalogueEvents {
 public:
  void industry_line() override { ++industry_lines; }
  int industry_lines = 0;
};

class CatalogueUpdate : public ::testing::Test {
 protected:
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
            entry("SH600000", k_bank) + entry("SZ000001", k_bank) + entry("SH600030", k_securities));
  EXPECT_EQ(file(k_concepts), entry("SH600000", "") + entry("SZ000001", "") +
                                  entry("SH600030", k_brokers + "," + k_state_owned + ","));
  EXPECT_EQ(file(k_regions),
            entry("SH600000", k_shanghai) + entry("SZ000001", k_shenzhen) + entry("SH600030", k_shenzhen));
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
  } cases[] = {
      {"download failed", std::nullopt, false, {untouched, untouched, untouched, untouched, untouched}},
      {"no [行业]",
       k_concept + "\r\n" + k_brokers + "=SH600030\r\n",
       false,
       {untouched, untouched, untouched, untouched, untouched}},
      {"[行业] without CR LF",
       k_industry + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_region + "\r\n" + k_csrc + "\r\n",
       false,
       {untouched, untouched, untouched, untouched, untouched}},
      {"nothing after [行业]",
       k_version + "\r\n" + k_industry + "\r\n",
       false,
       {untouched, untouched, untouched, untouched, untouched}},
      {"[概念] missing",
       k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_region + "\r\n" + k_shanghai + "=SH600000\r\n" +
           k_csrc + "\r\nx\r\n",
       true,
       {"", "", "", ten_ratings, ten_themes}},
      {"[地域] missing",
       k_industry + "\r\n" + k_bank + "=SH600000 SZ000001\r\n" + k_concept + "\r\n" + k_brokers +
           "=SH600000\r\n",
       true,
       {entry("SH600000", k_bank) + entry("SZ000001", k_bank), entry("SH600000", "") + entry("SZ000001", ""),
        "", ten_ratings, ten_themes}},
      {"[证监会行业] missing",
       k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_brokers + "=SH600000\r\n" +
           k_region + "\r\n" + k_shanghai + "=SH600000\r\n",
       true,
       {entry("SH600000", k_bank), entry("SH600000", k_brokers + ","), "", ten_ratings, ten_themes}},
      {"[证监会行业] last with nothing after it reads as missing",
       k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_region + "\r\n" + k_shanghai +
           "=SH600000\r\n" + k_csrc + "\r\n",
       true,
       {entry("SH600000", k_bank), entry("SH600000", ""), "", ten_ratings, ten_themes}},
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
    }
    // Without a catalogue the lists are not even asked for.
    EXPECT_EQ(requested(k_rating_path), c.processed);
    EXPECT_EQ(requested(k_theme_path), c.processed);
  }
}

// Memory running out while a download becomes a text ends the update there: the lists
// written stay, every other list is a failed one with its file as it was.
TEST_F(CatalogueUpdate, FailedStepEndsTheUpdateWithTheRemainingListsFailed) {
  serve_catalogue(k_industry + "\r\n" + k_bank + "=SH600000\r\n" + k_concept + "\r\n" + k_brokers +
                  "=SH600000\r\n" + k_region + "\r\n" + k_shanghai + "=SH600000\r\n" + k_csrc + "\r\nx\r\n");
  const struct {
    const char* what;
    int failing_download;  // 1 the catalogue, 2 the rating list, 3 the theme list
    int lists_written;     // in the order of the five files
    bool theme_asked_for;
  } cases[] = {
      {"the catalogue", 1, 0, false},
      {"the rating list", 2, 3, false},
      {"the theme list", 3, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : k_files) dir_.write(f, k_old);
    server_.clear_requests();
    fault_disarm_all();
    fault_arm(FaultPoint::catalogue_text, c.failing_download);
    CatalogueReport report;
    EXPECT_NO_THROW(report = update());
    EXPECT_EQ(fault_thrown(), 1);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(k_files[i]);
      const bool written = i < c.lists_written;
      EXPECT_EQ(report.lists[i].written, written);
      EXPECT_EQ(report.lists[i].reason, written ? "" : "out of memory");
      if (!written) {
        EXPECT_EQ(file(i), k_old);
      }
    }
    EXPECT_EQ(requested(k_theme_path), c.theme_asked_for);
  }
  fault_disarm_all();
}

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

  EXPECT_EQ(file(k_industries), entry("SH600000", "") + entry("SH601398", k_bank) +
                                    entry("SH600000", k_bank) + entry("SH600030", k_securities) +
                                    entry("SZ000776", k_securities));
  // The industry codes in order, duplicates kept, empty codes left out.
  EXPECT_EQ(file(k_concepts), entry("SH600000", "") + entry("SH601398", "") + entry("SH600000", "") +
                                  entry("SH600030", "") + entry("SZ000776", ""));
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
  const std::string expected = entry("SH601398", k_state_owned + ",") + entry("SH600000", related + ",") +
                               entry("SH600030", k_brokers + "," + k_state_owned + ",") +
                               entry("SZ000776", k_brokers + ",,") + entry("SH600000", related + ",");
  // Codes of many lengths take the search line by line; the texts stay the same.
  const std::string k_sz_concepts = k_brokers + "," + related + ",,\xb0SH601398,";
  const struct {
    const char* what;
    std::string more_industries;
    std::string more_entries;
  } cases[] = {
      {"codes of one length", "", ""},
      {"codes of six lengths", k_mixed + "=SZ SZ0 SZ00 SZ000 SZ0007\r\n",
       entry("SZ", k_sz_concepts) + entry("SZ0", k_sz_concepts) + entry("SZ00", k_sz_concepts) +
           entry("SZ000", k_sz_concepts) + entry("SZ0007", k_brokers + ",,")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve_catalogue(k_industry + "\r\n" + k_bank + "=SH601398 SH600000\r\n" + k_securities +
                    "=SH600030 SZ000776 SH600000\r\n" + c.more_industries + concepts);
    update();
    EXPECT_EQ(file(k_concepts), expected + c.more_entries);
    EXPECT_EQ(file(k_regions), entry("SH600000", k_shanghai));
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
       entry("SH", k_named) + entry("SH6", k_named) + entry("SH60", k_named) + entry("SH600", k_named) +
           entry("SH6000", k_named)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve_catalogue(k_industry + "\r\n" + k_securities + "=SH600030\r\n" + c.more_industries + concepts);
    update();
    EXPECT_EQ(file(k_concepts), entry("SH600030", k_named) + c.more_entries);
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

  EXPECT_EQ(file(k_ratings), entry("SH600000", k_overweight) + entry("SH600016", raised) +
                                 entry("SH601398", k_buy) + entry("SH600030", neutral) +
                                 entry("SZ000776", underweight) + entry("SH601688", k_buy));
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

  std::string expected = entry("SH600000", new_theme) + entry("SH600016", k_finance);
  for (int i = 0; i < 5; ++i) expected += entry("SZ00077" + std::to_string(i), infrastructure);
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
    EXPECT_EQ(file(k_industries), entry("SH600000", k_bank));  // the catalogue's files regardless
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
