// `zuraded daystat` on small daily statistics files written byte by byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_run.hpp"
#include "cli/json_check.hpp"
#include "support/temp_dir.hpp"

namespace {

// "AA 01 89 FF" as bytes.
std::string hex(const std::string& text) {
  std::string out;
  // Reads two digits at a time. A space moves the index by one, and a pair moves it by two, once
  // in the body and once in the loop header. In "AA 01" the pairs start at 0 and 3. The bound i +
  // 1 keeps a lone last digit from being read.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ' ') continue;
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    ++i;
  }
  return out;
}

// Text for hex(), not bytes, with a leading space so that it can be joined to the digits before
// it. It has to be defined above the records, because strings at this level are initialised in the
// order they are written.
const std::string k_zero8 = " 00 00 00 00 00 00 00 00";
// Header: magic, last day 15707 (2013-01-02).
const std::string k_header = hex("AA 01 89 FF 5B 3D");
// Day 15706; f16 1234567, f17 -1; then 877, -5, -32768, 32767, 0, 1.
const std::string k_record1 = hex("5A 3D 87 D6 12 FF FF FF 6D 03 FB FF 00 80 FF 7F 00 00 01 00" + k_zero8);
// Day 15707; f16 -8388608, f17 8388607; then 1000, 2, -2, 3, -3, 4.
const std::string k_record2 = hex("5B 3D 00 00 80 FF FF 7F E8 03 02 00 FE FF 03 00 FD FF 04 00" + k_zero8);

// After the date, which is worked out from the day, the columns follow the bytes of a record: the
// day in two bytes at offset 0, f16 and f17 in three bytes each at 2 and 5, then six two-byte
// values from 8 to 18.
const char k_csv_heading[] = "date,day,f16,f17,1000-T26,T24+T22,T22,1000-T27,T25+T23,T23\n";
// Numbers are stored low byte first: 5A 3D is 0x3D5A = 15706, 87 D6 12 is 0x12D687 = 1234567, and
// 00 80 is 0x8000, which as a signed value is -32768.
const char k_csv_row1[] = "2013-01-01,15706,1234567,-1,877,-5,-32768,32767,0,1\n";
// 00 00 80 and FF FF 7F are the two ends of a signed 24-bit number, so a reader that failed to
// extend the sign of three bytes would show 8388608 in the first row position instead of -8388608.
const char k_csv_row2[] = "2013-01-02,15707,-8388608,8388607,1000,2,-2,3,-3,4\n";

class DaystatCommand : public ::testing::Test {
 protected:
  // The name is fixed, so a test that calls this in a loop relies on each write replacing the
  // bytes of the one before. A path returned earlier then names the new content.
  std::string file(const std::string& bytes) {
    dir_.write("\\000001.DAT", bytes);
    return dir_.join("\\000001.DAT");
  }
  TempDir dir_;
};

TEST_F(DaystatCommand, DecodesEveryRecordAsCsvInFileOrder) {
  const CliRun r = run_cli({"daystat", file(k_header + k_record1 + k_record2), "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(csv_text(r.out), std::string(k_csv_heading) + k_csv_row1 + k_csv_row2);
  EXPECT_EQ(r.err, "");
}

TEST_F(DaystatCommand, TableShowsTheHeaderAndAlignedRows) {
  const std::string path = file(k_header + k_record1 + k_record2);
  const CliRun r = run_cli({"daystat", path});
  EXPECT_EQ(r.status, 0) << r.err;
  // The size is 6 + 2 * 28 = 62. Each column is as wide as its widest cell, heading included: f16
  // takes 8 characters from -8388608, while 1000-T26 takes 8 from its heading. Comparing the whole
  // output also proves that no note is printed for this file.
  const std::string expected =
      "file:      " + path +
      "\n"
      "size:      62 bytes\n"
      "magic:     AA 01 89 FF (daily statistics file)\n"
      "last day:  2013-01-02 (day 15707)\n"
      "records:   2\n"
      "\n"
      "#  date          day       f16      f17  1000-T26  T24+T22     T22  1000-T27  T25+T23  T23\n"
      "1  2013-01-01  15706   1234567       -1       877       -5  -32768     32767        0    1\n"
      "2  2013-01-02  15707  -8388608  8388607      1000        2      -2         3       -3    4\n";
  EXPECT_EQ(r.out, expected);
}

TEST_F(DaystatCommand, JsonIsOneValidDocumentWithEveryValue) {
  const CliRun r = run_cli({"daystat", file(k_header + k_record1), "--format", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(JsonCheck::valid(r.out)) << r.out;
  EXPECT_NE(r.out.find("\"last_day\": {\"date\": \"2013-01-02\", \"day\": 15707}"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"date\": \"2013-01-01\", \"day\": 15706, \"f16\": 1234567, \"f17\": -1, "
                       "\"1000-T26\": 877, \"T24+T22\": -5, \"T22\": -32768, \"1000-T27\": 32767, "
                       "\"T25+T23\": 0, \"T23\": 1}"),
            std::string::npos)
      << r.out;
  // The header names day 15707 but the only record is of day 15706. That difference is worth a
  // note at most, so the list of problems stays empty and the status is 0.
  EXPECT_NE(r.out.find("\"problems\": []"), std::string::npos) << r.out;
}

TEST_F(DaystatCommand, DayNumbersBecomeCalendarDates) {
  // Days count from 1970-01-01 and have no sign: FF FF is 65535, not -1. 3B 00 is 59 = 31 + 28,
  // the first of March in a common year; 08 2B and 09 2B stand on both sides of the end of
  // February in the leap year 2000.
  const struct {
    const char* day_bytes;
    const char* date;
  } cases[] = {
      {"00 00", "1970-01-01,0,"},     {"3B 00", "1970-03-01,59,"},    {"CC 2A", "1999-12-31,10956,"},
      {"08 2B", "2000-02-29,11016,"}, {"09 2B", "2000-03-01,11017,"}, {"FF FF", "2149-06-06,65535,"},
  };
  // The header's day is FF FF, the day of the last case, so header and last record agree. A case
  // added at the end needs its day here too.
  std::string bytes = hex("AA 01 89 FF FF FF");
  for (const auto& c : cases) {
    // Two day bytes, 18 zero bytes for the values and the 8 reserved ones make a record of 28.
    bytes +=
        hex(std::string(c.day_bytes) + " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" + k_zero8);
  }
  const CliRun r = run_cli({"daystat", file(bytes), "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = k_csv_heading;
  // Each date string already holds the day and a trailing comma, so only the eight value columns
  // are added.
  for (const auto& c : cases) expected += std::string(c.date) + "0,0,0,0,0,0,0,0\n";
  EXPECT_EQ(csv_text(r.out), expected);
}

TEST_F(DaystatCommand, NotADailyStatisticsFileExitsOneAndShowsWhatDecodes) {
  // A file can fail in its length or its magic, and neither stops the decoding of whole records.
  // The first case has 6 + 28 + 18 = 52 bytes: one row comes out and 18 bytes are left. Without
  // any whole record the CSV is still its heading line.
  const struct {
    const char* name;
    std::string bytes;
    const char* message;  // in stderr
    std::string csv;      // what still decodes
  } cases[] = {
      {"truncated last record", k_header + k_record1 + k_record2.substr(0, 18),
       "the length 52 is not 6 + 28 * n: the last 18 bytes are not a whole record",
       std::string(k_csv_heading) + k_csv_row1},
      {"one byte over", k_header + k_record1 + hex("00"), "the last 1 byte is not a whole record",
       std::string(k_csv_heading) + k_csv_row1},
      {"wrong magic", hex("AA 01 89 FE 5B 3D") + k_record1,
       "the magic bytes are AA 01 89 FE, not AA 01 89 FF", std::string(k_csv_heading) + k_csv_row1},
      {"header cut short", hex("AA 01 89"), "the file holds 3 bytes, fewer than the 6 of the header",
       k_csv_heading},
      {"empty", "", "the file is empty", k_csv_heading},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.bytes);
    const CliRun r = run_cli({"daystat", path, "--format", "csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(csv_text(r.out), c.csv);
    EXPECT_NE(r.err.find(path + ": not a daily statistics file: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;

    // The same file again as JSON: the problem has to be inside the document as well, which stays
    // valid. The messages hold no character that JSON escapes, so a plain search finds them.
    const CliRun json = run_cli({"daystat", path, "--format", "json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(JsonCheck::valid(json.out)) << json.out;
    EXPECT_NE(json.out.find(c.message), std::string::npos) << json.out;
  }
}

TEST_F(DaystatCommand, TableOfATruncatedFileStillListsTheWholeRecords) {
  // 6 + 28 + 10 bytes: one whole record, and a second one torn after its first 10 bytes.
  const CliRun r = run_cli({"daystat", file(k_header + k_record1 + k_record2.substr(0, 10))});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("records:   1 whole, then 10 bytes left over\n"), std::string::npos) << r.out;
  // Spacing is evened out first, so this checks the values alone and does not depend on the column
  // widths.
  EXPECT_NE(squeeze_spaces(r.out).find("1 2013-01-01 15706 1234567 -1 877 -5 -32768 32767 0 1\n"),
            std::string::npos)
      << r.out;
}

TEST_F(DaystatCommand, OddButWellFormedFilesAreNotedAndPass) {
  const struct {
    const char* name;
    std::string bytes;
    const char* note;
  } cases[] = {
      {"header day differs from the last record", k_header + k_record1,
       "note: the header's day 2013-01-02 is not the last record's day 2013-01-01"},
      {"reserved bytes set", k_header + k_record2.substr(0, 27) + hex("07"),
       "note: record 1: bytes 20-27 are not zero (00 00 00 00 00 00 00 07)"},
      {"header only", k_header, "note: the file holds no record"},
      {"reserved bytes set in many records: ten told, the rest counted",
       [] {
         std::string b = k_header;
         // The first 27 bytes are kept and the last reserved one, offset 27, becomes 07. Twelve
         // such records give ten notes and 12 - 10 = 2 counted ones. As the expected text runs
         // from record 10 straight into the count, a note for record 11 would break the match.
         for (int i = 0; i < 12; ++i) b += k_record2.substr(0, 27) + hex("07");
         return b;
       }(),
       "note: record 10: bytes 20-27 are not zero (00 00 00 00 00 00 00 07)\n"
       "note: 2 more records have bytes 20-27 that are not zero\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = run_cli({"daystat", file(c.bytes)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.note), std::string::npos) << r.out;
  }
}

// Each of the reserved bytes set alone, the first and the last included, is noted with the
// eight bytes as they are.
TEST_F(DaystatCommand, EachReservedByteSetAloneIsNoted) {
  const struct {
    int byte;
    const char* shown;
  } cases[] = {
      {20, "09 00 00 00 00 00 00 00"}, {21, "00 09 00 00 00 00 00 00"}, {22, "00 00 09 00 00 00 00 00"},
      {23, "00 00 00 09 00 00 00 00"}, {24, "00 00 00 00 09 00 00 00"}, {25, "00 00 00 00 00 09 00 00"},
      {26, "00 00 00 00 00 00 09 00"}, {27, "00 00 00 00 00 00 00 09"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    std::string record = k_record2;
    // Works on a copy, so each case starts from reserved bytes that are all zero and exactly one
    // differs.
    record[static_cast<std::size_t>(c.byte)] = '\x09';
    const CliRun r = run_cli({"daystat", file(k_header + record)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("note: record 1: bytes 20-27 are not zero (") + c.shown + ")\n"),
              std::string::npos)
        << r.out;
  }
}

// A record of day 15706 + i whose T22 column (offset 12) holds t22; every other value 0.
std::string t22_record(int i, int t22) {
  // Bytes not set below stay zero, the reserved ones included, so these records cause no note
  // about them.
  std::string r(28, '\0');
  r[0] = static_cast<char>((15706 + i) & 0xFF);
  r[1] = static_cast<char>((15706 + i) >> 8);
  // Low byte first, in two's complement: -100 is 0xFF9C and is stored as 9C FF. Values must lie
  // within -32768 to 32767, since higher bits are dropped.
  r[12] = static_cast<char>(t22 & 0xFF);
  r[13] = static_cast<char>((t22 >> 8) & 0xFF);
  return r;
}

// Sets the locale variables of the tool's environment for one test; the chart's style
// follows them on POSIX.
class ChartLocale {
 public:
  // LC_ALL overrides LC_CTYPE and LANG, so it settles the locale whatever the machine has set. The
  // object must be a named local that is still alive when the tool runs.
  explicit ChartLocale(const char* locale) {
#ifndef _WIN32
    setenv("LC_ALL", locale, 1);
#else
    (void)locale;  // the output is a pipe, never the console: ASCII
#endif
  }
  ~ChartLocale() {
#ifndef _WIN32
    // The variable is removed, not put back to an earlier value, so later tests run without
    // LC_ALL.
    unsetenv("LC_ALL");
#endif
  }
};

// Values whose common scale is 10 per cell: 400 + 100 fill the 50 cells, 10 to the left of
// the axis and 40 to the right.
const int k_chart_values[] = {400, -100, 0, 245, -15, 4};

std::string t22_chart_file() {
  // 5F 3D is day 15711 = 15706 + 5, the day of the last of the six records below.
  std::string bytes = hex("AA 01 89 FF 5F 3D");
  for (int i = 0; i < 6; ++i) bytes += t22_record(i, k_chart_values[i]);
  return bytes;
}

TEST_F(DaystatCommand, AsciiChartDrawsWholeCellsFromOneZeroAxis) {
  ChartLocale locale("C");
  const std::string path = file(t22_chart_file());
  const CliRun r = run_cli({"daystat", path, "--chart", "T22"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string pad10(10, ' ');
  // Every row is the date, two spaces, 10 cells, the axis, 40 cells, two spaces and the value set
  // right in the 4 characters of "-100". Bars grow away from the axis, so a negative one is padded
  // on its left. The 4 is 0.4 of a cell and draws nothing here.
  const std::string expected = "file:      " + path +
                               "\n"
                               "column:    T22\n"
                               "records:   6\n"
                               "scale:     one cell = 10\n"
                               "\n"
                               "2013-01-01  " +
                               pad10 + "|" + std::string(40, '#') + "   400\n" + "2013-01-02  " +
                               std::string(10, '#') + "|" + std::string(40, ' ') + "  -100\n" +
                               "2013-01-03  " + pad10 + "|" + std::string(40, ' ') + "     0\n" +
                               "2013-01-04  " + pad10 + "|" + std::string(25, '#') + std::string(15, ' ') +
                               "   245\n" +  // 24.5 cells round to 25
                               "2013-01-05  " + std::string(8, ' ') + "##|" + std::string(40, ' ') +
                               "   -15\n" +  // 1.5 cells round to 2
                               "2013-01-06  " + pad10 + "|" + std::string(40, ' ') + "     4\n";
  EXPECT_EQ(r.out, expected);
}

#ifndef _WIN32
TEST_F(DaystatCommand, UnicodeChartDrawsHalfCellsUnderAUtf8Locale) {
  ChartLocale locale("zh_CN.UTF-8");
  const CliRun r = run_cli({"daystat", file(t22_chart_file()), "--chart", "T22"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string full = "\xE2\x96\x88", axis = "\xE2\x94\x82";
  // A block character is three bytes in UTF-8, and the string constructor can only repeat a single
  // byte.
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string pad10(10, ' ');
  // Here bars are rounded to half cells. A half block still takes a whole column, so 245 leaves 40
  // - 24 - 1 = 15 spaces and 4 leaves 39. The half lies at the bar's outer end: right of the full
  // cells for 245, left of them for -15.
  const std::string rows =
      "2013-01-01  " + pad10 + axis + times(full, 40) + "   400\n" + "2013-01-02  " + times(full, 10) + axis +
      std::string(40, ' ') + "  -100\n" + "2013-01-03  " + pad10 + axis + std::string(40, ' ') + "     0\n" +
      // 24.5 cells: 24 full cells and a left half block
      "2013-01-04  " + pad10 + axis + times(full, 24) + "\xE2\x96\x8C" + std::string(15, ' ') + "   245\n" +
      // 1.5 cells to the left: a right half block, then a full cell
      "2013-01-05  " + std::string(8, ' ') + "\xE2\x96\x90" + full + axis + std::string(40, ' ') +
      "   -15\n" +
      // 0.4 cells: nearer half a cell than none
      "2013-01-06  " + pad10 + axis + "\xE2\x96\x8C" + std::string(39, ' ') + "     4\n";
  EXPECT_NE(r.out.find("scale:     one cell = 10\n\n" + rows), std::string::npos) << r.out;
}
#endif

// Extremes that are not whole cells: 395 and -105 at 10 per cell are 39.5 and 10.5 cells, so
// the bars of both round up into a cell of their own beyond the whole ones.
TEST_F(DaystatCommand, ChartKeepsItsAxisInOneColumnWhenTheExtremesAreNotWholeCells) {
  // 395 + 105 = 500 still gives 10 per cell, but the rounded bars need 40 and 11 cells, one more
  // than 50. Space for only 10 cells on the left would push the axis of the -105 row out of line
  // with the others.
  const int values[] = {395, -105, -104, 0, 5, -5};
  std::string bytes = hex("AA 01 89 FF 5F 3D");
  for (int i = 0; i < 6; ++i) bytes += t22_record(i, values[i]);
  const std::string path = file(bytes);
  const struct {
    const char* locale;
    std::string axis;
  } styles[] = {
      {"C", "|"},
#ifndef _WIN32
      {"zh_CN.UTF-8", "\xE2\x94\x82"},
#endif
  };
  // Characters, not bytes: a block character is one cell.
  auto characters = [](const std::string& s) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the three
    // bytes E2 96 88 count as one.
    for (const char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
  };
  for (const auto& style : styles) {
    SCOPED_TRACE(style.locale);
    ChartLocale locale(style.locale);
    const CliRun r = run_cli({"daystat", path, "--chart", "T22"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("scale:     one cell = 10\n"), std::string::npos) << r.out;
    int rows = 0;
    // The match starts at the line end before a date, and the next search starts one past it, so
    // the line end closing one row can open the next. The pattern covers days 01 to 09, enough for
    // the six rows.
    for (std::size_t at = r.out.find("\n2013-01-0"); at != std::string::npos;
         at = r.out.find("\n2013-01-0", at + 1)) {
      const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
      ++rows;
      // The date, two spaces and 11 cells for the negative bars; 40 cells for the positive
      // ones, two spaces and the widest value, "-105".
      EXPECT_EQ(characters(line.substr(0, line.find(style.axis))), 12u + 11u) << line;
      EXPECT_EQ(characters(line), 12u + 11u + 1u + 40u + 2u + 4u) << line;
    }
    // Without this count the loop would pass on output that holds no chart row.
    EXPECT_EQ(rows, 6) << r.out;
  }
}

TEST_F(DaystatCommand, ChartTakesF16ByDefaultAndAnyValueColumnByName) {
  ChartLocale locale("C");
  const std::string path = file(k_header + k_record1 + k_record2);
  // The word after --chart may be a column or the file: in the second case the path stands there
  // and the chart still takes f16. The expected endings include the padding, as in f17, where -1
  // is set right to the 7 characters of 8388607 after two spaces.
  const struct {
    std::vector<std::string> args;
    const char* column;
    const char* first_value;  // the end of the first record's line
  } cases[] = {
      {{"daystat", path, "--chart"}, "f16", " 1234567\n"},
      {{"daystat", "--chart", path}, "f16", " 1234567\n"},
      {{"daystat", "--chart", "f17", path}, "f17", "       -1\n"},
      {{"daystat", path, "--chart", "1000-T27"}, "1000-T27", " 32767\n"},
      {{"daystat", path, "--chart", "T25+T23"}, "T25+T23", "  0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("column:    " + std::string(c.column) + "\n"), std::string::npos) << r.out;
    const std::size_t first = r.out.find("2013-01-01  ");
    ASSERT_NE(first, std::string::npos) << r.out;
    // Keeps the line end, so the comparison below is tied to the end of the row and cannot match
    // digits in the middle.
    const std::string line = r.out.substr(first, r.out.find('\n', first) + 1 - first);
    EXPECT_EQ(line.substr(line.size() - std::string(c.first_value).size()), c.first_value) << line;
  }
}

TEST_F(DaystatCommand, ChartOfATornFileDrawsTheWholeRecordsAndExitsOne) {
  ChartLocale locale("C");
  const std::string path = file(k_header + k_record1 + k_record2.substr(0, 10));
  const CliRun r = run_cli({"daystat", path, "--chart"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("records:   1\n"), std::string::npos) << r.out;
  // With no negative value there are no cells left of the axis, and the single positive value
  // fills all 50.
  EXPECT_NE(r.out.find("2013-01-01  |" + std::string(50, '#') + "  1234567\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("the last 10 bytes are not a whole record"), std::string::npos) << r.err;
}

TEST_F(DaystatCommand, UnreadableFileExitsOne) {
  const CliRun r = run_cli({"daystat", dir_.join("\\missing.DAT")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot read " + dir_.join("\\missing.DAT")), std::string::npos) << r.err;
  // Nothing goes to standard output here, unlike for an empty or damaged file, where the part that
  // decodes is still printed.
  EXPECT_EQ(r.out, "");
}

}  // namespace
