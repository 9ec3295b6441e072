// `zuraded blocklist` on small block list files written byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_run.hpp"
#include "cli/json_check.hpp"
#include "support/block_entry.hpp"
#include "support/temp_dir.hpp"

namespace {

// One entry: the code, four zero bytes, the name padded with zero bytes to 244.
// Names in GBK, as the files hold them, and in UTF-8, as the console shows them.
const std::string k_bank = "\xd2\xf8\xd0\xd0";                                          // 银行
const std::string k_ping_an_bank = "\xc6\xbd\xb0\xb2\xd2\xf8\xd0\xd0";                  // 平安银行
// These two are plain arrays, so joining them with a literal by + needs a std::string on one side.
// That is why the expected texts below wrap an operand in std::string.
const char k_bank_utf8[] = "\xe9\x93\xb6\xe8\xa1\x8c";                                  // 银行
const char k_ping_an_bank_utf8[] = "\xe5\xb9\xb3\xe5\xae\x89\xe9\x93\xb6\xe8\xa1\x8c";  // 平安银行
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// GoogleTest builds a new fixture for each test, so tests do not share dir_ or the list written
// into it.
class BlocklistCommand : public ::testing::Test {
 protected:
  // Every call in a test uses the same name, so a path returned earlier then stands for the newest
  // bytes. Run the command on one list before writing the next, as the loop over cases does.
  std::string file(const std::string& bytes) {
    dir_.write("\\list.str", bytes);
    return dir_.join("\\list.str");
  }
  TempDir dir_;
};

TEST_F(BlocklistCommand, FindsTheEightByteCodesAndDecodesEveryEntry) {
  // The third name fills the field: 122 two-byte characters, no zero byte after it.
  const std::string path = file(block_entry("SH600000", k_bank) + block_entry("SZ000001", k_ping_an_bank) +
                                block_entry("SH601398", repeated("\xb9\xa4", 122)));  // 工
  const CliRun csv = run_cli({"blocklist", path, "--format", "csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv_text(csv.out), std::string("code,name\n") + "SH600000," + k_bank_utf8 + "\n" + "SZ000001," +
                         k_ping_an_bank_utf8 + "\n" + "SH601398," + repeated("\xe5\xb7\xa5", 122) + "\n");
  EXPECT_EQ(csv.err, "");

  const CliRun table = run_cli({"blocklist", path});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("entries:   3 of 256 bytes (code length 8, found from the file)\n"),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("#  offset  code      name\n"
                           "1       0  SH600000  " +
                           std::string(k_bank_utf8) +
                           "\n"
                           "2     256  SZ000001  " +
                           k_ping_an_bank_utf8 + "\n"),
            std::string::npos)
      << table.out;
}

TEST_F(BlocklistCommand, FindsAnotherCommonCodeLength) {
  const std::string path = file(block_entry("600000", k_bank) + block_entry("000001", ""));
  const CliRun r = run_cli({"blocklist", path, "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(csv_text(r.out), std::string("code,name\n600000,") + k_bank_utf8 + "\n000001,\n");
  const CliRun table = run_cli({"blocklist", path});
  EXPECT_NE(table.out.find("2 of 254 bytes (code length 6, found from the file)"), std::string::npos)
      << table.out;
}

TEST_F(BlocklistCommand, GivenCodeLengthIsUsedAndAMismatchIsReported) {
  const std::string path = file(block_entry("600000", k_bank) + block_entry("000001", k_bank));
  const CliRun fits = run_cli({"blocklist", path, "--code-length", "6"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_NE(fits.out.find("2 of 254 bytes (code length 6, given)"), std::string::npos) << fits.out;

  // 508 bytes read as 8-byte codes: one entry whose separator holds name bytes, 252 left over.
  const CliRun wrong = run_cli({"blocklist", path, "--code-length", "8", "--format", "json"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_TRUE(JsonCheck::valid(wrong.out)) << wrong.out;
  EXPECT_NE(wrong.err.find("entry 1 at offset 0: the 4 bytes after the code are not zero"), std::string::npos)
      << wrong.err;
  EXPECT_NE(wrong.err.find(
                "the length 508 is not a multiple of 256 (code length 8 + 248): 252 bytes are left over"),
            std::string::npos)
      << wrong.err;
}

TEST_F(BlocklistCommand, ProblemsOfTenEntriesAreToldAndTheRestCounted) {
  std::string bytes;
  // Each entry is 8 + 4 + 244 = 256 bytes, so the total is a multiple of 256 and only the
  // separators are wrong.
  for (int i = 0; i < 12; ++i) bytes += "SH600000xxxx" + std::string(244, '\0');
  const CliRun r = run_cli({"blocklist", file(bytes), "--code-length", "8", "--format", "csv"});
  EXPECT_EQ(r.status, 1);
  // Entry 10 starts at 9 × 256 = 2304. It is the last one told in full; the other two of the
  // twelve appear only in the count.
  EXPECT_NE(r.err.find("entry 10 at offset 2304: the 4 bytes after the code are not zero\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("entry 11 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": 2 more entries do not fit code length 8\n"), std::string::npos) << r.err;
  // A bad separator does not drop the entry: all twelve rows are printed, and the x bytes do not
  // leak into the empty names.
  EXPECT_EQ(csv_text(r.out), "code,name\n" + repeated("SH600000,\n", 12));
}

TEST_F(BlocklistCommand, MixedCodeLengthsAreReportedAndReadOneByOne) {
  const std::string path = file(block_entry("SH600000", k_bank) + block_entry("600000", k_ping_an_bank));
  const CliRun r = run_cli({"blocklist", path, "--format", "csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the length 510 fits no single code length"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the codes have 2 different lengths (8, 6 bytes)"), std::string::npos) << r.err;
  EXPECT_EQ(csv_text(r.out),
            std::string("code,name\nSH600000,") + k_bank_utf8 + "\n600000," + k_ping_an_bank_utf8 + "\n");

  const CliRun table = run_cli({"blocklist", path});
  EXPECT_EQ(table.status, 1);
  EXPECT_NE(table.out.find("entries:   2 read one by one (no common code length)"), std::string::npos)
      << table.out;
  EXPECT_NE(squeeze_spaces(table.out).find("2 256 600000 "), std::string::npos) << table.out;
}

TEST_F(BlocklistCommand, BytesThatAreNoBlockListStopTheDecoding) {
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
    const char* csv;
  } cases[] = {
      {"no zero byte at all", std::string(300, 'x'),
       "entry 1 at offset 0: no whole entry follows (300 bytes left); decoding stops here", "code,name\n"},
      {"a whole entry, then a cut one", block_entry("SH600000", "A") + block_entry("SH600001", "B").substr(0, 100),
       "entry 2 at offset 256: no whole entry follows (100 bytes left)", "code,name\nSH600000,A\n"},
      {"no separator after the code",
       block_entry("SH600000", "A") + std::string("SH6\0\0\0x", 7) + std::string(300, 'y'),
       "entry 2 at offset 256: the code is not followed by 4 zero bytes", "code,name\nSH600000,A\n"},
      {"a code longer than any", block_entry("SH600000", "A") + block_entry(std::string(4097, '6'), "B"),
       "entry 2 at offset 256: no zero byte within 4096 bytes: no code is that long; decoding stops here",
       "code,name\nSH600000,A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = run_cli({"blocklist", file(c.bytes), "--format", "csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(csv_text(r.out), c.csv);
  }
}

TEST_F(BlocklistCommand, EmptyFileHasNoEntries) {
  // An empty file counts as a valid list: status 0, and JSON that still holds an empty array.
  const std::string path = file("");
  const CliRun table = run_cli({"blocklist", path});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("entries:   no entries (the file is empty)\n"), std::string::npos) << table.out;
  const CliRun json = run_cli({"blocklist", path, "--format", "json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_TRUE(JsonCheck::valid(json.out)) << json.out;
  EXPECT_NE(json.out.find("\"entries\": []"), std::string::npos) << json.out;
}

TEST_F(BlocklistCommand, NamesAreQuotedOrEscapedAsEachFormatNeeds) {
  // A concept list name holds commas; the others hold a quote, a backslash, a control byte
  // and a byte that is not GBK; the last two a line feed and the text of its escape, which
  // must not print alike.
  const std::string path = file(block_entry("SH600000",
                                      "\xc9\xcf\xd6\xa4"
                                      "50,\xbb\xa6\xc9\xee"
                                      "300,") +  // 上证50,沪深300,
                                block_entry("SH600001",
                                      "a\"b\\c\x01"
                                      "d") +
                                block_entry("SH600002", "\x81 x") + block_entry("SH600003", "line\nfeed") +
                                block_entry("SH600004", "line\\x0Afeed"));
  const CliRun csv = run_cli({"blocklist", path, "--format", "csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv_text(csv.out),
            "code,name\n"
            "SH600000,\"\xe4\xb8\x8a\xe8\xaf\x81"
            "50,\xe6\xb2\xaa\xe6\xb7\xb1"
            "300,\"\n"
            "SH600001,\"a\"\"b\\\\c\\x01d\"\n"
            "SH600002,\\x81 x\n"
            "SH600003,line\\x0Afeed\n"
            "SH600004,line\\\\x0Afeed\n");

  const CliRun table = run_cli({"blocklist", path});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(squeeze_spaces(table.out).find("4 768 SH600003 line\\x0Afeed\n"
                                           "5 1024 SH600004 line\\\\x0Afeed\n"),
            std::string::npos)
      << table.out;

  const CliRun json = run_cli({"blocklist", path, "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(JsonCheck::valid(json.out)) << json.out;
  EXPECT_NE(json.out.find("{\"offset\": 256, \"code\": \"SH600001\", \"name\": \"a\\\"b\\\\\\\\c\\\\x01d\"}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"name\": \"line\\\\x0Afeed\"}"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"name\": \"line\\\\\\\\x0Afeed\"}"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"code_length\": 8,"), std::string::npos) << json.out;
}

}  // namespace
