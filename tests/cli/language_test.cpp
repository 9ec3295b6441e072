// The tool's messages in the user's language: the same cases in English and in Chinese, by
// the language in force, by --lang, and (natively) by the locale of the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/messages.hpp"
#include "base/numbers.hpp"
#include "blocks/catalogue.hpp"
#include "cli/check_run.hpp"
#include "cli/data_run.hpp"
#include "cli/data_scan.hpp"
#include "cli/table.hpp"
#include "cli_run.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

// A row of a language table: one command line, its exit status, and the same piece of output in
// each language. The two pieces are bare pointers, so they must point to string literals or to
// strings that outlive the table, as missing_en and missing_zh do in the decoder test.
struct LanguageCase {
  // Must hold at least one element: the placing test inserts an argument right behind the first
  // one.
  std::vector<std::string> args;
  int status;
  const char* en;  // a piece of stderr (or, for a status of 0, stdout) in English
  const char* zh;  // the same piece in Chinese
  // When set, no further flag may be appended: in "feed --server --lang zh" the flag would stand
  // where the value of --server is expected, and the usage error under test would not appear.
  bool open_end = false;  // the last option wants a value: nothing may follow it
};

// Usage errors and help, the same cases in both languages.
const std::vector<LanguageCase>& language_cases() {
  // Built once and handed out by reference, since three tests walk the same table. A command line
  // may stand here more than once, each time for another piece of its output: "check --bogus" is
  // run once for the error line and once for the hint about --help. The pieces are searched for as
  // substrings, so a leading or trailing newline in one also pins where its line begins or ends.
  static const std::vector<LanguageCase> cases = {
      {{"check", "--bogus"}, 2, "zuraded: check: unknown option '--bogus'\n", "zuraded: check: 没有 '--bogus' 这个选项\n"},
      {{"feed", "--server"}, 2, "feed: --server needs a value\n", "feed: --server 后面要给一个值\n", true},
      {{"repair", "--wait", "-1"}, 2, "--wait wants a whole number of seconds from 0 to 86400, not '-1'",
       "--wait 的值应为：0 到 86400 之间的整数（单位：秒）；'-1' 不行"},
      {{"daystat", "x.DAT", "--format", "xml"}, 2, "--format wants table, csv or json, not 'xml'",
       "--format 的值应为：table、csv 或 json；'xml' 不行"},
      {{"check", "--server", "a b"}, 2, "--server wants HOST or HOST:PORT (a host of letters",
       "--server 的值应为：主机名或“主机名:端口”"},
      {{"blocklist"}, 2, "blocklist: which FILE?", "blocklist: 要处理哪个 FILE？"},
      {{"daystat", "a", "b"}, 2, "daystat: one FILE only", "daystat: 只能给一个 FILE"},
      {{"check", "--data=1"}, 2, "--data takes no value", "--data 后面不能带值"},
      {{"nope"}, 2, "zuraded: unknown command 'nope'\n", "zuraded: 没有 'nope' 这个命令\n"},
      {{"check", "--bogus"}, 2, " --help' for usage.\n", " --help' 查看用法。\n"},
      {{"/?"}, 0, " <command> [options]\n\ncommands:\n", " <命令> [选项]\n\n命令：\n"},
      {{"help"}, 0, "  blocks    [--run-dir DIR] [--server HOST[:PORT]] [--lang zh|en]\n"
                    "            run the block catalogue update headless\n",
       "  blocks    [--run-dir DIR] [--server HOST[:PORT]] [--lang zh|en]\n"
       "            不开终端，在命令行里更新自定义板块\n"},
      {{"check", "--help"}, 0, "the host check, and why it passes or fails", "终端版本核对是否通过及原因"},
      {{"repair", "-?"}, 0, "  --wait S       wait at most S seconds", "  --wait S       最多等待写入锁 S 秒"},
      {{"daystat", "--help"}, 0, "\n  f16        ranking entry field 16, a whole number (offset 2, 3 bytes)\n",
       "\n  f16        排行第 16 项，整数（偏移 2，3 字节）\n"},
      {{"blocklist", "-h"}, 0, "\n  offset     where the entry begins in the file, in bytes from 0\n",
       "\n  offset     条目在文件中的起始位置，从 0 起的字节数\n"},
      {{"feed", "/?"}, 0, "  --lang zh|en          the language of the messages",
       "  --lang zh|en          提示信息的语言"},
      {{"check", "--lang", "fr"}, 2, "--lang wants zh or en, not 'fr'", "--lang 的值应为：zh 或 en；'fr' 不行"},
      {{"repair", "--run-dir", "no-such-folder"}, 2,
       "zuraded: repair: run directory 'no-such-folder' does not exist: name the folder of the host terminal's "
       "program, the one that holds ",
       "zuraded: repair: 终端文件夹 'no-such-folder' 不存在：请给出行情终端程序所在的文件夹，也就是存放 "},
#ifdef _WIN32
      // A backslash before the closing quote: the quote and what follows joined the name.
      {{"check", "--run-dir", "C:\\Terminal\" x"}, 2, "Leave out the last backslash: \"C:\\Terminal\"\n",
       "请去掉最后那个反斜杠：\"C:\\Terminal\"\n"},
#endif
  };
  return cases;
}

// Takes the expected status and not r.status, so that a run with the wrong status is still
// searched in the stream where the piece belongs.
std::string shown(const CliRun& r, int status) { return status == 0 ? r.out : r.err; }

// Joins the arguments with a space after each. It labels failures, and the tests also search the
// result for "--lang" to find the cases that already carry that flag.
std::string args_text(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += a + " ";
  return s;
}

// The message language is state shared by the whole test process, and run_cli is expected to
// follow it. Each test of this fixture sets it before a run, and the fixture puts English back
// afterwards, so tests that run later do not inherit Chinese.
class LanguageInForce : public ::testing::Test {
 protected:
  // GoogleTest calls this also after a failed ASSERT has left the test body early, which a reset
  // at the end of each test would miss.
  void TearDown() override { set_message_language(Language::en); }
};

// Runs each command line twice, once per language, with no --lang added, so the language can come
// only from set_message_language. Status and piece are checked separately: the status must be the
// same in both languages.
TEST_F(LanguageInForce, EachCaseSpeaksTheLanguageInForce) {
  for (const LanguageCase& c : language_cases()) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      const CliRun r = run_cli(c.args);
      EXPECT_EQ(r.status, c.status) << args_text(c.args);
      const std::string want = l == Language::zh ? c.zh : c.en;
      EXPECT_NE(shown(r, c.status).find(want), std::string::npos) << args_text(c.args) << "\n" << shown(r, c.status);
    }
  }
}

// Sets the opposite language before each run, so the wanted piece can appear only if --lang was
// obeyed. Setting it anew for each placing also keeps a run from passing thanks to the language an
// earlier run left in force.
TEST_F(LanguageInForce, LangChoosesWhereverItStandsAndOverridesTheSystem) {
  for (const LanguageCase& c : language_cases()) {
    for (const char* lang : {"zh", "en"}) {
      // These cases test --lang itself, such as "check --lang fr"; a second --lang beside it would
      // change what they ask.
      if (args_text(c.args).find("--lang") != std::string::npos) continue;
      const Language other = std::string(lang) == "zh" ? Language::en : Language::zh;
      const std::string want = std::string(lang) == "zh" ? c.zh : c.en;
      // After the arguments, before them (as --lang=...), and before the command.
      std::vector<std::string> after = c.args;
      after.insert(after.end(), {"--lang", lang});
      std::vector<std::string> joined = c.args;
      // Position 1 is right behind the command: "check --bogus" becomes "check --lang=zh --bogus".
      // For a command with no arguments, such as "help", this is the end of the list.
      joined.insert(joined.begin() + 1, std::string("--lang=") + lang);
      std::vector<std::string> first = c.args;
      first.insert(first.begin(), {"--lang", lang});
      const std::vector<std::vector<std::string>> placings = {after, joined, first};
      // Index 0 is the placing at the end. A case with open_end starts from index 1, because there
      // the appended flag would follow an option still waiting for its value; the other two
      // placings leave that option last.
      for (std::size_t p = c.open_end ? 1 : 0; p < placings.size(); ++p) {
        const std::vector<std::string>& args = placings[p];
        set_message_language(other);
        const CliRun r = run_cli(args);
        EXPECT_EQ(r.status, c.status) << args_text(args);
        EXPECT_NE(shown(r, c.status).find(want), std::string::npos) << args_text(args) << "\n" << shown(r, c.status);
      }
    }
  }
}

// What daystat and blocklist say of a file, in both languages.
TEST_F(LanguageInForce, TheDecodersSpeakTheLanguageInForce) {
  TempDir dir;
  // The length is given because the bytes include zeros, at which a plain C string would end. The
  // six bytes of the header and the 28 of the record (2 + 26) are the sizes in the messages:
  // torn.DAT has 6 + 28 + 3 = 37 bytes, so 3 are left over.
  const std::string header("\xAA\x01\x89\xFF\x02\x00", 6);
  const std::string record = std::string("\x02\x00", 2) + std::string(26, '\0');
  dir.write("\\empty.DAT", "");
  dir.write("\\torn.DAT", header + record + "xyz");
  // Differs from a good file only in its first byte, 00 in place of AA, and keeps the whole length
  // of 34 bytes, so the magic bytes are the one thing to complain of.
  dir.write("\\magic.DAT", std::string("\x00\x01\x89\xFF\x02\x00", 6) + record);
  // One entry of 8 + 4 + 244 = 256 bytes, which is the code length 8 plus the fixed 248. Read with
  // the code length 7 an entry would take 255 bytes, so the same file then has 1 byte too many.
  dir.write("\\one.str", std::string("SH600000", 8) + std::string(4 + 244, '\0'));
  dir.write("\\odd.str", std::string(300, 'x'));
  const std::string empty = dir.join("\\empty.DAT"), torn = dir.join("\\torn.DAT"), magic = dir.join("\\magic.DAT");
  const std::string one = dir.join("\\one.str"), odd = dir.join("\\odd.str");
  dir.make_dirs("\\folder.DAT");
  const std::string folder = dir.join("\\folder.DAT"), missing = dir.join("\\missing.DAT");
  // "Not found" is error 2 both on Windows and on POSIX systems, so one expected text serves both.
  // These two strings must stay alive as long as the table below, which keeps pointers into them.
  const std::string missing_en = "cannot read " + missing + ": not found (system error 2)\n";
  const std::string missing_zh = "无法读取 " + missing + "：找不到这个文件或文件夹（系统错误 2）\n";
  // Two files appear in two rows each, once for the reason of the refusal and once for the line of
  // the report that shows it. A damaged file thus has to give both, together with status 1.
  const std::vector<LanguageCase> cases = {
      {{"daystat", empty}, 1, "not a daily statistics file: the file is empty; a daily statistics file begins",
       "不是日线统计文件：文件是空的；日线统计文件以 6 字节的文件头开始"},
      {{"daystat", torn}, 1, "the length 37 is not 6 + 28 * n: the last 3 bytes are not a whole record",
       "长度 37 不是 6 + 28 * n：最后 3 个字节不是一条完整的记录"},
      {{"daystat", torn}, 1, "records:   1 whole, then 3 bytes left over\n", "记录数：    1 条完整记录，之后多出 3 字节\n"},
      {{"daystat", magic}, 1, "the magic bytes are 00 01 89 FF, not AA 01 89 FF", "标志字节是 00 01 89 FF，不是 AA 01 89 FF"},
      {{"daystat", magic}, 1, "magic:     00 01 89 FF (expected AA 01 89 FF)\n", "标志字节：  00 01 89 FF（应为 AA 01 89 FF）\n"},
      {{"blocklist", one}, 0, "entries:   1 of 256 bytes (code length 8, found from the file)\n",
       "条目数：    1 个，每个 256 字节（代码长度 8，从文件推算）\n"},
      {{"blocklist", one, "--code-length", "8"}, 0, "(code length 8, given)\n", "（代码长度 8，由 --code-length 指定）\n"},
      {{"blocklist", odd}, 1, "the length 300 fits no single code length",
       "长度 300 不符合任何一种代码长度"},
      {{"blocklist", one, "--code-length", "7"}, 1, "the length 256 is not a multiple of 255 (code length 7 + 248): 1 bytes",
       "长度 256 不是 255（代码长度 7 + 248）的整数倍：多出 1 字节"},
      // The file itself refused: the system's reason, or no regular file.
      {{"daystat", missing}, 1, missing_en.c_str(), missing_zh.c_str()},
      {{"blocklist", folder}, 1, ": a directory, not a regular file\n", "：这是一个文件夹，不是普通文件\n"},
  };
  for (const LanguageCase& c : cases) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      const CliRun r = run_cli(c.args);
      EXPECT_EQ(r.status, c.status) << args_text(c.args);
      // The streams are searched together: a refused file can have its reason in one and its
      // report in the other, and the table does not say which piece belongs where.
      const std::string both = r.out + r.err;
      EXPECT_NE(both.find(l == Language::zh ? c.zh : c.en), std::string::npos) << args_text(c.args) << "\n" << both;
    }
  }
  // The columns of CSV and JSON, and JSON's words for where the code length came from, are
  // the same in every language.
  for (const Language l : {Language::en, Language::zh}) {
    // The checks below use the same English words for both languages, so a program reading CSV or
    // JSON does not depend on the user's setting. A translated column name fails in the second
    // round.
    set_message_language(l);
    // rfind with position 0 matches only at the very start, so the column line has to be the first
    // thing in the text.
    EXPECT_EQ(csv_text(run_cli({"blocklist", one, "--format", "csv"}).out).rfind("code,name\n", 0), 0u);
    EXPECT_NE(run_cli({"blocklist", one, "--format", "json"}).out.find("\"code_length_source\": \"found from the file\""),
              std::string::npos);
    // Uses the torn file on purpose: the column line has to come first even when the file ends in
    // a piece of a record.
    EXPECT_EQ(csv_text(run_cli({"daystat", torn, "--format", "csv"}).out)
                  .rfind("date,day,f16,f17,1000-T26,T24+T22,T22,1000-T27,T25+T23,T23\n", 0),
              0u);
  }
}

// What feed and blocks say of zuraded.ini, in both languages (a catalogue server that refuses
// the connection at once: only the warnings before the update matter here).
TEST_F(LanguageInForce, TheSettingsWarningsSpeakTheLanguageInForce) {
  TempDir run;
  // One settings file that earns all four warnings: bytes outside ASCII with no byte order mark
  // before them, a value that is not digits, a key that is not known, and proxy in the section
  // where it does not belong. The refused value is quoted back unchanged in both languages.
  run.write("\\zuraded.ini", "[feed]\r\nentry_pause_ms=\xe4\xb8\x80\r\nbogus=1\r\n[servers]\r\nproxy=a\r\n");
  const std::vector<std::string> args = {"blocks", "--run-dir", run.path(), "--server", "127.0.0.1:1"};
  const struct {
    const char* en;
    const char* zh;
  } pieces[] = {
      {"zuraded: warning: zuraded.ini is saved as UTF-8 without a byte order mark, so zuraded reads",
       "zuraded: 注意：zuraded.ini 存成了不带 BOM 的 UTF-8，zuraded 会把英文字母和数字以外的字符读错。"},
      {"zuraded: warning: zuraded.ini: [feed] bogus is not a setting zuraded knows, so it is not used; the settings "
       "are feed_server_address, catalogue_server_address in [servers]; entry_pause_ms, proxy in [feed]; file in [log].\n",
       "zuraded: 注意：zuraded.ini：[feed] bogus 不是 zuraded 的设置，不起作用；可用的设置有：[servers] 里的 "
       "feed_server_address, catalogue_server_address；[feed] 里的 entry_pause_ms, proxy；[log] 里的 file。\n"},
      {"zuraded: warning: zuraded.ini: proxy stands in [servers], but it belongs in [feed], so it is not used; move it "
       "under [feed].\n",
       "zuraded: 注意：zuraded.ini：proxy 写在了 [servers] 里，它应属于 [feed]，所以不起作用；请把它移到 [feed] 下面。\n"},
      {"zuraded: warning: zuraded.ini: entry_pause_ms = \"\xe4\xb8\x80\" is refused: \"\xe4\xb8\x80\" cannot stand in a pause, "
       "which is digits only (milliseconds). Until it is corrected, the built-in pause of 30 ms applies.\n",
       "zuraded: 注意：zuraded.ini：entry_pause_ms = \"\xe4\xb8\x80\" 不能用：间隔时间（只能是数字，单位毫秒）里不能有"
       "“\xe4\xb8\x80”。改正之前，使用内置的间隔 30 毫秒。\n"},
  };
  // One run per language is enough: every piece is looked for in the same stderr. The status is
  // left unchecked because the update itself cannot succeed against this address.
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    const CliRun r = run_cli(args);
    for (const auto& piece : pieces) {
      EXPECT_NE(r.err.find(l == Language::zh ? piece.zh : piece.en), std::string::npos) << r.err;
    }
  }
}

// What feed and blocks print, in both languages: a run against the loopback server, the
// next fetch (later while the data is not new, and why), a download cut short, a server that
// refuses the connection, a file the system refuses, the block lists written and kept.
TEST_F(LanguageInForce, FeedAndBlocksSpeakTheLanguageInForce) {
  const auto read = [](const std::string& name) {
    return read_native_file(std::string(ZR_FEED_SAMPLES) + "/" + name);
  };
  // Adds no slash, unlike the function above, because the path constants begin with one. The same
  // constant serves as the request path on the loopback server and as the place of the sample
  // below its folder.
  const auto catalogue = [](const char* path) {
    return read_native_file(std::string(ZR_CATALOGUE_SAMPLES) + path);
  };
  const std::string block_list = read("ygetblockallddxpm.php"), stock_list = read("ygetnewallddxpm.php");
  // The expected message states how many bytes came, so the server's mid-body close has to send
  // exactly half, rounded down: of 1,001 bytes it would be 500. The counts come from the samples
  // themselves, so a sample of another size needs no change here.
  const std::string half = group_digits(static_cast<long long>(block_list.size() / 2));
  const std::string whole = group_digits(static_cast<long long>(block_list.size()));
  const std::string cat = catalogue(k_catalogue_path);
  const std::string cat_half = group_digits(static_cast<long long>(cat.size() / 2));
  const std::string cat_whole = group_digits(static_cast<long long>(cat.size()));
  std::string refused;
  {
    LoopbackServer gone;
    refused = gone.address();  // nothing listens there any more
  }
  // What the server does in a case. With none the run gets the address of the server that has
  // already ended, and no paths are set. The two stale kinds send the same body and differ only in
  // how fast it comes.
  enum Server { samples, cut_list, stale_list, slow_stale_list, none, catalogue_samples, cut_catalogue };
  // Owns its texts, since many are put together at run time from byte counts and system reasons;
  // pointers as in LanguageCase would be left dangling.
  struct Piece {
    std::string en;
    std::string zh;
  };
  struct Case {
    const char* command;
    Server server;
    // A file the system refuses: feed's first DAT file (a link; held open on Windows), or for
    // blocks the writers' lock (a folder in its place).
    bool refused_file;
    std::vector<Piece> pieces;
  };
#ifdef _WIN32
  // 32 is the Windows code for a sharing violation, which the handle held open further down
  // provokes.
  const std::string refused_en = "in use by another program (system error 32)";
  const std::string refused_zh = "另一个程序正在使用它（系统错误 32）";
#else
  // The number behind ELOOP differs between POSIX systems, so it is taken from the header and not
  // written out.
  const std::string refused_en = "refused: the path is a link (system error " + std::to_string(ELOOP) + ")";
  const std::string refused_zh = "不予处理：这个路径是一个链接（系统错误 " + std::to_string(ELOOP) + "）";
#endif
  const std::string industry = "SelfData\\\xe8\xa1\x8c\xe4\xb8\x9a.str";  // 行业.str
  // In the first case one DAT file of the 30 block entries cannot be written, hence 29 written and
  // 1 failed, and the stamp does not count as stored. The waits build on each other: 2 minutes is
  // usual, old data adds 2 and makes 4, and a slow server on top of old data adds 6 in all and
  // makes 8.
  const std::vector<Case> cases = {
      {"feed",
       samples,
       true,
       {{"\nfeed server: 127.0.0.1:", "\n资金流向数据服务器：127.0.0.1:"},
        {" (flag)\nentry pause: 0 ms (flag)\nfeed proxy: none, direct (built-in default)\ncycle 1 at ",
         "（命令行选项）\n每写一条数据后的间隔：0 "
         "毫秒（命令行选项）\n代理服务器：无，直接连接（内置默认值）\n第 1 轮更新，"},
        {"\nstoring stock list: 50/50\n", "\n正在保存个股排行：50/50\n"},
        {", update time 2026-12-22 15:00:03 is new\nblock list stored: 30 entries, 29 written, 0 skipped, 1 "
         "failed\n"
         "  not written: data\\SH\\DAYSTAT\\000001.DAT: " +
             refused_en +
             "\n"
             "stock list stored: 50 entries, 50 written, 0 skipped\n"
             "this update time was not stored whole; the next cycle fetches both lists again\n",
         "，更新时间 2026-12-22 15:00:03 是新的\n板块排行已保存：共 30 条，写入 29 条，跳过 0 条，1 "
         "条写入失败\n"
         "  没有写入：data\\SH\\DAYSTAT\\000001.DAT：" +
             refused_zh +
             "\n"
             "个股排行已保存：共 50 条，写入 50 条，跳过 0 条\n"
             "这个更新时间的数据没有完整保存；下一轮更新会重新下载板块排行和个股排行\n"},
        {"\nno next fetch in this run; the plug-in would fetch again in 2 minutes\n",
         "\n这次运行不再更新；插件会在 2 分钟后再次更新\n"}}},
      {"feed",
       stale_list,
       false,
       {{" is not after 1970-01-01 00:00:00, where the update stamps begin; nothing stored\n"
         "no next fetch in this run; the plug-in would fetch again in 4 minutes (2 minutes later than usual: "
         "the "
         "last list held no new data)\n",
         " 不晚于更新时间的起点 1970-01-01 00:00:00；没有保存任何数据\n"
         "这次运行不再更新；插件会在 4 分钟后再次更新（比平常晚 2 分钟：上次取到的板块排行没有新数据）\n"}}},
      {"feed",
       slow_stale_list,
       false,
       {{"\nno next fetch in this run; the plug-in would fetch again in 8 minutes (6 minutes later than "
         "usual: the "
         "server was slow to send the block list (",
         "\n这次运行不再更新；插件会在 8 分钟后再次更新（比平常晚 6 分钟：服务器发送板块排行较慢（用时 "},
        {" ms), and the last list held no new data)\n", " 毫秒），而且上次取到的板块排行没有新数据）\n"}}},
      {"feed",
       cut_list,
       false,
       {{"\nblock list: the body was cut short: received " + half + " of " + whole + " bytes after ",
         "\n板块排行：数据没有收全：应有 " + whole + " 字节，只收到 " + half + " 字节（用时 "}}},
      {"feed",
       none,
       false,
       {{"\nblock list: connection refused or the server unreachable after ",
         "\n板块排行：服务器拒绝连接，或者无法访问服务器（用时 "}}},
      {"blocks",
       catalogue_samples,
       false,
       {{"\ncatalogue server: 127.0.0.1:", "\n板块目录服务器：127.0.0.1:"},
        {industry + ": written, 45 entries\n", industry + "：已写入，共 45 条\n"}}},
      {"blocks",
       cut_catalogue,
       false,
       {{industry + ": not written: the catalogue did not come whole (the body was cut short: received " +
             cat_half + " of " + cat_whole + " bytes); the old file is kept\n",
         industry + "：没有写入：板块目录没有下载完整（数据没有收全：应有 " + cat_whole + " 字节，只收到 " +
             cat_half + " 字节）；原来的文件保留不变\n"}}},
      {"blocks",
       catalogue_samples,
       true,
       {{industry + ": not written: zuraded.lock could not be taken: ",
         industry + "：没有写入：无法取得写入锁 zuraded.lock："},
        {"; the old file is kept\n", "；原来的文件保留不变\n"}}},
  };
  for (const Case& c : cases) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      LoopbackServer server;
      // Holds the block list for cut_list and the catalogue otherwise. It is built in every round
      // but reaches the server only in the two cut cases.
      LoopbackResponse cut = loopback_answer(c.server == cut_list ? block_list : cat);
      cut.mode = LoopbackResponse::Mode::close_mid_body;
      // Its update time is exactly the starting point of the stamps. The message says "not after",
      // so equality already counts as old, and the one entry in the list must not be stored.
      LoopbackResponse stale =
          loopback_answer("{\"updatetime\":\"1970-01-01 00:00:00\",\"data\":[[\"000001\"]]}");
      switch (c.server) {
        case samples:
          server.set("/ygetblockallddxpm.php", loopback_answer(block_list));
          server.set("/ygetnewallddxpm.php", loopback_answer(stock_list));
          break;
        case cut_list:
          server.set("/ygetblockallddxpm.php", cut);
          break;
        case stale_list:
        case slow_stale_list:
          stale.mode =
              c.server == slow_stale_list ? LoopbackResponse::Mode::delay : LoopbackResponse::Mode::normal;
          // 700 is above the limit of 600, so the delay counts as slow, yet it adds less than a
          // second to a run. The value has no effect for stale_list, whose mode is normal.
          stale.delay_ms = 700;  // the server is slow from 600 ms on
          server.set("/ygetblockallddxpm.php", stale);
          break;
        case catalogue_samples:
        case cut_catalogue:
          for (const char* path : {k_catalogue_path, k_rating_path, k_theme_path})
            server.set(path, loopback_answer(catalogue(path)));
          // Has to come after the loop, which gives this path the whole catalogue; set before it,
          // the cut answer would be replaced and the download would succeed.
          if (c.server == cut_catalogue) server.set(k_catalogue_path, cut);
          break;
        case none:
          break;
      }
      // New folders for each language, because the run writes into them. In a folder kept from the
      // English run the Chinese one would meet the stored update time, and "is new" and the counts
      // of written entries would no longer hold.
      TempDir run, outside;
      // The market folders must be there beforehand: as the output of check says, the plug-in does
      // not create them, and without them the records could not be written.
      for (const char* market : {"SH", "SZ", "B$"})
        run.make_dirs(std::string("\\data\\") + market + "\\DAYSTAT");
      run.make_dirs("\\userdata\\SelfData");
      const bool feed = std::string(c.command) == "feed";
      // A folder cannot be opened as a lock file, so taking the lock fails and the download's
      // result must not replace the old list.
      if (c.refused_file && !feed) run.make_dirs("\\zuraded.lock");
#ifdef _WIN32
      HANDLE held = INVALID_HANDLE_VALUE;
      if (c.refused_file && feed) {
        run.write("\\data\\SH\\DAYSTAT\\000001.DAT", "");
        // The share mode 0 denies every other open of the file while this handle lives. It
        // therefore has to stay open throughout the run.
        held = CreateFileA(run.join("\\data\\SH\\DAYSTAT\\000001.DAT").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      }
#else
      if (c.refused_file && feed) {
        // The link leads to a file in a second temporary folder, so the target exists and can be
        // opened: the refusal comes from the link and not from a missing file.
        outside.write("\\outside.DAT", "outside");
        std::filesystem::create_symlink(std::filesystem::path(outside.join("\\outside.DAT")),
                                        std::filesystem::path(run.join("\\data\\SH\\DAYSTAT\\000001.DAT")));
      }
#endif
      std::vector<std::string> args = {c.command, "--run-dir", run.path(), "--server",
                                       c.server == none ? refused : server.address()};
      // With --once the command ends after one cycle, which is why the messages speak of no next
      // fetch in this run. The pause of 0 keeps the 80 entries of the samples quick and is what
      // the piece "0 ms (flag)" expects.
      if (feed) args.insert(args.end(), {"--once", "--pace-ms", "0"});
      // Merged, because some pieces span several lines, and a warning or a progress line would
      // otherwise be missing from r.out.
      const CliRun r = run_cli(args, ErrorStream::merged);
#ifdef _WIN32
      // Closed before the temporary folder goes out of scope at the end of the round; Windows does
      // not delete a file that is held open like this.
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
#endif
      for (const Piece& piece : c.pieces) {
        const std::string& want = l == Language::zh ? piece.zh : piece.en;
        EXPECT_NE(r.out.find(want), std::string::npos) << args_text(args) << "\nwants: " << want << "\n"
                                                       << r.out;
      }
      // Neither language leaks into the other's lines.
      EXPECT_EQ(r.out.find(l == Language::zh ? " stored: " : "已保存"), std::string::npos) << r.out;
    }
  }
}

// Installations that check judges: one in order, one broken (a data folder missing, the
// browser module a byte short), one of another version, and an empty folder.
struct CheckInstallations {
  // The folders live exactly as long as this object. The check cases hold pointers to them, so the
  // object must be declared first and must outlive the cases.
  TempDir healthy, broken, other, empty;
  CheckInstallations() {
    lay_out(healthy);
    for (const char* folder : k_folders) {
      // All folders but one are made, so exactly one is missing; together with the module size
      // below that gives the "2 problems" the cases expect.
      if (std::string(folder) != "\\data\\SZ\\DAYSTAT") broken.make_dirs(folder);
    }
    // One byte under the size wanted: 10,380,799 against 10,380,800. It shows that the size is
    // compared exactly, and both numbers appear in the expected message.
    broken.write_sparse("\\KVT_StockBrowser.dll", k_module_size - 1);
    // Starts from a sound layout, so the added zlib.dll is the only difference and has to be the
    // reason for the refusal.
    lay_out(other);
    other.write("\\zlib.dll", "x");
  }
};

// The pointer is not owned: it refers to one of the folders in CheckInstallations. Its address
// also serves as the key under which the locale test keeps its runs.
struct CheckCase {
  const TempDir* run;
  int status;
  const char* en;
  const char* zh;
};

// What check says of each installation, in both languages; the file names, INI keys and
// values in its lines stay as they are.
std::vector<CheckCase> check_cases(const CheckInstallations& i) {
  // The healthy folder has no settings file, no status file and no log, so its pieces show the
  // lines for defaults and absent files. Rows with the same text in both columns make sure that
  // names are not translated. In the broken folder the same fault is asked for twice, as a line in
  // its section and as an item of the list under the result.
  return {
      {&i.healthy, 0, "\nresult: all is well\n", "\n结果：一切正常\n"},
      {&i.healthy, 0, "host check\n  passes: no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes\n",
       "终端版本核对\n  通过：没有表明其他版本的标记文件，KVT_StockBrowser.dll 正好是 10,380,800 字节\n"},
      {&i.healthy, 0, "  data\\SH\\DAYSTAT", "  data\\SH\\DAYSTAT"},
      {&i.healthy, 0, "  (the plug-in never creates these folders)\n", "  （插件从不自己创建这些文件夹）\n"},
      {&i.healthy, 0, "  proxy", "  proxy"},
      {&i.healthy, 0, "none (the feed goes direct)  built-in default\n", "无（资金流向数据直接连接下载）  内置默认值\n"},
      {&i.healthy, 0, "  (zuraded.ini is not present: built-in defaults apply)\n", "  （没有 zuraded.ini：使用内置默认值）\n"},
      {&i.healthy, 0, "plug-in\n  zuraded.status is not here", "插件\n  没有 zuraded.status"},
      {&i.healthy, 0, "log\n  off ([log] file=zuraded.log in zuraded.ini switches it on)\n",
       "日志\n  关闭（在 zuraded.ini 里写上 [log] file=zuraded.log 即可打开）\n"},
      {&i.healthy, 0, "  not present: the feed is switched on when the tray window is created (default \"1\")\n",
       "  不存在：托盘窗口创建时资金流向数据更新自动打开（默认值 \"1\"）\n"},
      {&i.broken, 1, "\nresult: 2 problems\n", "\n结果：发现 2 个问题\n"},
      {&i.broken, 1, "fails: this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is "
                     "10,380,799 bytes, where the version zuraded is made for has one of 10,380,800 bytes.\n"
                     "  zuraded stays idle in this terminal: no tray icon, no feed\n",
       "未通过：这个终端不是 zuraded 适用的版本：它的 KVT_StockBrowser.dll 有 10,380,799 字节，而 zuraded "
       "适用的版本中这个文件正好是 10,380,800 字节。\n  zuraded 在这个终端里不工作：没有托盘图标，不更新资金流向数据\n"},
      {&i.broken, 1, "missing: the records of this market are lost\n", "不存在：这个市场的资金流向数据无法保存\n"},
      {&i.broken, 1, "  - data\\SZ\\DAYSTAT is missing\n", "  - data\\SZ\\DAYSTAT 不存在\n"},
      {&i.broken, 1, "  - host check fails: this terminal's version", "  - 终端版本核对未通过：这个终端不是"},
      {&i.other, 1, "fails: this terminal's version is not the one zuraded is made for: zlib.dll in its folder marks",
       "未通过：这个终端不是 zuraded 适用的版本：终端文件夹里的 zlib.dll 表明它是另一个版本"},
      {&i.empty, 1, "fails: this folder does not look like the host terminal's folder",
       "未通过：这个文件夹看起来不是行情终端的文件夹：里面既没有 KVT_StockBrowser.dll，也没有数据文件夹"},
      {&i.empty, 1, "  - no terminal here (see the host check above)", "  - 这里没有行情终端（见上面的终端版本核对）"},
  };
}

// Whether check's output speaks one language only: neither leaks into the other's verdict.
void expect_check_speaks(const CliRun& r, const CheckCase& c, bool chinese, const std::string& context) {
  EXPECT_EQ(r.status, c.status) << context;
  EXPECT_NE(r.out.find(chinese ? c.zh : c.en), std::string::npos) << context << "\n" << r.out;
  // The heading of the result serves as the mark of a language, since it stands at the end of
  // every one of these reports, whether all is well or not.
  EXPECT_EQ(r.out.find(chinese ? "result:" : "结果："), std::string::npos) << context << "\n" << r.out;
}

TEST_F(LanguageInForce, CheckSpeaksTheLanguageInForce) {
  // One set of folders serves all cases and both languages, which relies on check leaving the
  // folders as it found them.
  const CheckInstallations installations;
  for (const CheckCase& c : check_cases(installations)) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      expect_check_speaks(check(*c.run), c, l == Language::zh, c.en);
    }
  }
}

// What repair says of a torn file, in its dry run and its real run, in both languages; the
// file names stay as they are.
TEST_F(LanguageInForce, RepairSpeaksTheLanguageInForce) {
  // A case without a file of its own uses k_torn through the default of the last member; only the
  // case with days out of order names another. dry_run is nullptr for a run that really changes
  // the file.
  struct RepairCase {
    const char* dry_run;
    const char* en;
    const char* zh;
    std::string file = data_tests::k_torn;  // data\SH\DAYSTAT\600001.DAT
  };
  // Torn, but its days out of order: no daily statistics, left as it is (the data scan's reason).
  const std::string out_of_order = data_tests::dat({data_tests::k_today, data_tests::k_today - 1}) + "torn";
  // k_torn is 48 bytes: a header of 6, one record of 28 and 14 bytes of a second. The whole part
  // ends at 6 + 28 = 34, which is where the file is cut, and 48 - 34 = 14 bytes go to the copy. In
  // the third case 4 bytes follow two whole records, but the later day comes first, so the tail is
  // not cut.
  const std::vector<RepairCase> cases = {
      {"--dry-run",
       "data\\SH\\DAYSTAT\\600001.DAT: 48 bytes, the last 14 bytes a record cut short: would cut it to 34 bytes; "
       "the 14 bytes cut off are kept in 600001.DAT.bak\n1 to repair\n",
       "data\\SH\\DAYSTAT\\600001.DAT：48 字节，最后 14 字节是一条没写完的记录：会把它截短到 34 字节；"
       "截掉的 14 字节保存在 600001.DAT.bak 里\n需要修复 1 个\n"},
      {nullptr,
       "data\\SH\\DAYSTAT\\600001.DAT: 48 bytes, the last 14 bytes a record cut short: cut to 34 bytes; "
       "the 14 bytes cut off are kept in 600001.DAT.bak\n1 repaired\n",
       "data\\SH\\DAYSTAT\\600001.DAT：48 字节，最后 14 字节是一条没写完的记录：已截短到 34 字节；"
       "截掉的 14 字节保存在 600001.DAT.bak 里\n已修复 1 个\n"},
      {nullptr,
       "the last 4 bytes a record cut short: not repaired: its records are no daily statistics (the days are "
       "out of order); it is left as it is\nnothing to repair; 1 other problem left as it is",
       "最后 4 字节是一条没写完的记录：没有修复：它的记录不是日线统计记录（记录的日期先后顺序不对）；保持原样\n"
       "没有需要修复的文件；另有 1 个问题保持原样",
       out_of_order},
  };
  for (const RepairCase& c : cases) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      // A new folder for each language: the real run shortens the file, and a second run on it
      // would find nothing left to repair.
      TempDir run;
      data_tests::lay_out_clean(run);
      run.write("\\data\\SH\\DAYSTAT\\600001.DAT", c.file);
      std::vector<std::string> args = {"repair"};
      if (c.dry_run != nullptr) args.push_back(c.dry_run);
      const CliRun r = data_tests::run_in(run, args);
      // Status 0 is expected in all three cases, also for the dry run and for the file that repair
      // leaves alone.
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(l == Language::zh ? c.zh : c.en), std::string::npos) << r.out;
      // The output has to open with the folder line in the right language, so this checks the
      // start and not just any place.
      EXPECT_EQ(r.out.rfind(l == Language::zh ? "终端文件夹：  " : "run directory  ", 0), 0u) << r.out;
    }
  }
}

// The columns a console gives text of ASCII and Chinese (each character of the CJK blocks and
// of the full-width forms two), counted apart from the tool's own measure.
int columns(const std::string& utf8) {
  // Walks the text one character at a time, using the lead byte alone for length and width. It
  // needs well-formed UTF-8 that starts on a character boundary, and it is right only for the
  // kinds of text these tests print. The Chinese word before a usage line, two ideographs and a
  // full-width colon, is 9 bytes and gives 6 columns.
  int n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length: below 80 one byte, below E0 two, below F0 three, otherwise
    // four. A wrong length would put i inside a character, and its later bytes would be counted as
    // characters.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // U+3000 to U+9FFF (E3 to E9) and U+FF00 to U+FFEF (EF BC to EF BF) are wide.
    const bool wide = (lead >= 0xE3 && lead <= 0xE9) || (lead == 0xEF && i + 1 < utf8.size() &&
                                                         static_cast<unsigned char>(utf8[i + 1]) >= 0xBC);
    // The curly quotation marks begin with E2 and so count as one column, while a full-width
    // bracket, EF BC 88, counts as two.
    n += wide ? 2 : 1;
    i += length;
  }
  return n;
}

// The column at which a piece of a line starts, as a console shows it.
int column_of(const std::string& line, const std::string& piece) {
  // Gives the number of columns before the first occurrence, so a piece at the start of the line
  // is at 0. A missing piece gives -1, which no real position can equal.
  const std::size_t at = line.find(piece);
  return at == std::string::npos ? -1 : columns(line.substr(0, at));
}

// The lines of out from the one that starts with first, up to the next empty line.
std::vector<std::string> block_of(const std::string& out, const std::string& first) {
  // The search includes the newline before the text, so a match has to begin a line, and the very
  // first line of the output is not found. Nothing found gives an empty list, which the callers
  // catch with an ASSERT on the number of lines.
  std::vector<std::string> lines;
  std::size_t at = out.find("\n" + first);
  if (at == std::string::npos) return lines;
  // The increment steps over the newline that was matched. From then on at stands at the start of
  // a line, so a newline there means an empty line and ends the block.
  for (++at; at < out.size() && out[at] != '\n';) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The tables count the columns a console gives each character: one for ASCII, Latin and the
// quotation marks, two for ideographs, CJK punctuation, the full-width forms and the small
// and vertical forms of CJK punctuation; an invalid byte shows as one.
TEST(TableWidth, CountsTheColumnsAConsoleGivesEachCharacter) {
  // The last text is written as two literals because a hex escape takes all the hex digits that
  // follow: with "b" directly behind it, it would be read as part of the escape. The text is a,
  // one invalid byte and b, so three columns.
  const struct {
    const char* text;
    int width;
  } cases[] = {
      {"data\\SH", 7},
      {"\xC3\xA9", 1},                          // é
      {"\xE2\x80\x9C\xE2\x80\x9D", 2},          // “” (narrow where a terminal decides)
      {"\xE6\x95\xB0\xE6\x8D\xAE", 4},          // 数据
      {"\xE3\x80\x82\xE3\x80\x81", 4},          // 。、
      {"\xEF\xBC\x88\xEF\xBC\x89", 4},          // （）
      {"\xEF\xB9\x90\xEF\xB8\x90", 4},          // ﹐︐ small and vertical comma
      {"\xE3\x80\xBF", 1},                      // U+303F, the half-fill space: narrow
      {"\xE4\xB7\x80", 1},                      // U+4DC0, a hexagram: narrow
      {"\xF0\xA0\x80\x80", 2},                  // U+20000
      {"\xF0\x9F\x98\x80", 2},                  // U+1F600, an emoji
      {"a\xFF" "b", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

// What check --data says of a run directory in order and of each kind of fault, in both
// languages: the headings, counts and footnotes, and the detail of each file found (the files'
// names stay as they are).
TEST_F(LanguageInForce, CheckDataSpeaksTheLanguageInForce) {
  using data_tests::dat;
  using data_tests::k_today;
  using data_tests::k_torn;
  // Every daily statistics file empty, as the store begins them.
  const auto no_record = [](const TempDir& r) {
    // Overwrites the files of the clean layout with nothing. An empty file is no fault, so the
    // status stays 0, but no newest day can be named.
    for (const char* f : {"\\data\\SH\\DAYSTAT\\000001.DAT", "\\data\\SH\\DAYSTAT\\600000.DAT",
                          "\\data\\SZ\\DAYSTAT\\399001.DAT", "\\data\\B$\\DAYSTAT\\880301.DAT",
                          "\\data\\B$\\DAYSTAT\\B$1234.DAT"})
      r.write(f, "");
  };
  // Each row changes a clean folder in one way and names one piece of the report. The day numbers
  // count from 1970-01-01: 43 years of 365 days and 11 leap days make 15706 for 2013-01-01, so
  // 15709 is 2013-01-04.
  const struct {
    const char* name;
    std::function<void(const TempDir&)> fault;  // on a run directory in order
    int status;
    const char* en;  // a piece of the output
    const char* zh;
  } cases[] = {
      {"in order", nullptr, 0, "  (2013-01-04, day 15709, is the newest day of any record)\n\nblock lists\n",
       "  （所有记录中最新的日期是 2013-01-04，文件里记作日期数 15709）\n\n自定义板块文件\n"},
      {"in order", nullptr, 0, "  userdata\\SelfData\\\xE8\xA1\x8C\xE4\xB8\x9A.str  2 entries of 256 bytes\n",
       "  userdata\\SelfData\\\xE8\xA1\x8C\xE4\xB8\x9A.str  2 个条目，每个 256 字节\n"},  // 行业.str
      {"no record", no_record, 0, "with the newest day\n", "含最新一天记录的\n"},
      {"no record", no_record, 0, "  (no file holds a record)\n", "  （所有文件里都还没有记录）\n"},
      {"a copy kept by repair", [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\600001.DAT.bak", "x"); },
       0, " such as data\\SH\\DAYSTAT\\600001.DAT.bak: delete them once the data is as it should be)\n",
       " 留下的副本，例如 data\\SH\\DAYSTAT\\600001.DAT.bak：确认数据没有问题后请把它们删掉）\n"},
      {"torn", [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn); }, 1,
       "daily statistics files the plug-in leaves alone: 1\n  data\\SH\\DAYSTAT\\600001.DAT  48 bytes: 1 "
       "whole "
       "record, then 14 bytes of a record cut short (an append that did not finish)\n",
       "插件不再写入的日线统计文件：1 个\n  data\\SH\\DAYSTAT\\600001.DAT  48 字节：1 条完整记录，之后的 14 "
       "字节是一条没写完的记录（一次追加写入没有完成）\n"},
      {"torn", [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\600001.DAT", k_torn); }, 1,
       "\nresult: 1 problem\n  - daily statistics files the plug-in leaves alone: 1\n",
       "\n结果：发现 1 个问题\n  - 插件不再写入的日线统计文件：1 个\n"},
      {"torn, its days out of order",
       [](const TempDir& r) {
         // Two faults in one file: the later day stands first, and 4 bytes follow the 6 + 2 * 28 =
         // 62 bytes of whole records. The report must name both, because the order of the days is
         // what keeps repair from cutting the tail.
         r.write("\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today, k_today - 1}) + "torn");
       },
       1,
       "2 whole records, then 4 bytes of a record cut short (an append that did not finish); its records are "
       "no daily statistics (the days are out of order): repair leaves it\n",
       "2 条完整记录，之后的 4 字节是一条没写完的记录（一次追加写入没有完成）；它的记录不是日线统计记录"
       "（记录的日期先后顺序不对）：修复时不会动它\n"},
      {"a header alone",
       [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", dat({1}).substr(0, 6)); }, 1,
       "000002.DAT  6 bytes: a header and no record\n", "000002.DAT  6 字节：只有文件头，没有记录\n"},
      {"one byte", [](const TempDir& r) { r.write("\\data\\SZ\\DAYSTAT\\000002.DAT", "\xAA"); }, 1,
       "000002.DAT  1 byte: less than a header and one record (34 bytes)\n",
       "000002.DAT  1 字节：不够一个文件头加一条记录（34 字节）\n"},
      {"wrong magic",
       [](const TempDir& r) {
         // Only the first four bytes are exchanged and the length stays right, so no other fault
         // is reported. The length 4 is needed because the literal begins with a zero byte.
         r.write("\\data\\B$\\DAYSTAT\\880302.DAT",
                 std::string("\x00\x01\x89\xFF", 4) + dat({k_today}).substr(4));
       },
       1,
       "daily statistics files without the magic bytes: 1\n  data\\B$\\DAYSTAT\\880302.DAT  the magic bytes "
       "are "
       "00 01 89 FF, not AA 01 89 FF\n",
       "开头没有标志字节的日线统计文件：1 个\n  data\\B$\\DAYSTAT\\880302.DAT  标志字节是 00 01 89 FF，不是 "
       "AA 01 "
       "89 FF\n"},
      {"a name never written",
       [](const TempDir& r) { r.write("\\data\\SH\\DAYSTAT\\60 001.DAT", dat({k_today})); }, 1,
       "names in the DAYSTAT folders that the plug-in never writes: 1\n  data\\SH\\DAYSTAT\\60 001.DAT  not "
       "a "
       "name the plug-in writes (a code of letters and digits, then .DAT)\n",
       "DAYSTAT 文件夹里插件不会写的文件名：1 个\n  data\\SH\\DAYSTAT\\60 001.DAT  "
       "不是插件会写的文件名（应是字母和"
       "数字组成的代码，再加 .DAT）\n"},
      {"a day twice",
       [](const TempDir& r) {
         // Equal days next to each other are reported as a day held twice and not as days out of
         // order.
         r.write("\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today, k_today}));
       },
       1,
       "daily statistics files holding the same day twice: 1\n  data\\SH\\DAYSTAT\\600001.DAT  2013-01-04 "
       "(day "
       "15709) in more than one record\n",
       "同一天有两条记录的日线统计文件：1 个\n  data\\SH\\DAYSTAT\\600001.DAT  2013-01-04（第 15709 "
       "天）有不止一条"
       "记录\n"},
      {"two days twice",
       [](const TempDir& r) {
         // Both days appear twice, and not side by side. The report has to count days and not
         // surplus records, and the first it names is the earlier one, 15708.
         r.write("\\data\\SH\\DAYSTAT\\600001.DAT", dat({k_today - 1, k_today, k_today - 1, k_today}));
       },
       1, "  2 days in more than one record, the first 2013-01-03 (day 15708)\n",
       "  有 2 天各有不止一条记录，第一天是 2013-01-03（第 15708 天）\n"},
      {"mixed widths",
       [](const TempDir& r) {
         // The entries are 8 + 248 = 256 and 6 + 248 = 254 bytes wide, 510 together. This row
         // looks at the line in the table of lists, the next one at the section on faults.
         r.write(k_list_region, block_entry("SH600000", "a") + block_entry("SZ0001", "b"));
       },
       1, "  510 bytes, entries of different widths\n", "  510 字节，条目宽度不一致\n"},
      {"mixed widths",
       [](const TempDir& r) {
         r.write(k_list_region, block_entry("SH600000", "a") + block_entry("SZ0001", "b"));
       },
       1,
       "block lists whose entries are not all one width: 1\n  "
       "userdata\\SelfData\\\xE5\x9C\xB0\xE5\x9F\x9F.str  "
       "510 bytes: no single code length divides them into whole entries\n",
       "条目宽度不一致的自定义板块文件：1 个\n  userdata\\SelfData\\\xE5\x9C\xB0\xE5\x9F\x9F.str  510 "
       "字节：没有哪一"
       "种代码长度能把它分成完整的条目\n"},  // 地域.str
      {"a leftover",
       [](const TempDir& r) {
         // The name carries the id of a process that has ended, so the file cannot belong to an
         // update still running. The 0 is the number that appears before .tmp in the expected
         // line.
         r.write(data_tests::temp_of(k_list_theme, data_tests::ended_pid(), 0), std::string(300, 'x'));
       },
       1, "-0.tmp  300 bytes left by an update of \xE4\xB8\xBB\xE9\xA2\x98.str that did not finish\n",
       "-0.tmp  300 字节，是一次没有完成的 \xE4\xB8\xBB\xE9\xA2\x98.str 更新留下的\n"},  // 主题.str
      {"a leftover",
       [](const TempDir& r) {
         r.write(data_tests::temp_of(k_list_theme, data_tests::ended_pid(), 0), std::string(300, 'x'));
       },
       1, "leftovers of an interrupted block list update: 1\n", "自定义板块更新中断后留下的临时文件：1 个\n"},
      {"many torn",
       [](const TempDir& r) {
         // Counting from 10 keeps the codes at six digits, 300010 to 300032. Of these 23 files the
         // report lists 20 and sums up the other 3.
         for (int i = 0; i < 23; ++i)
           r.write("\\data\\SZ\\DAYSTAT\\3000" + std::to_string(10 + i) + ".DAT", k_torn);
       },
       1, ")\n  ... and 3 more\n\n", "）\n  ……另外还有 3 个\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made once for both languages, unlike the folder in the repair test, because check --data
    // only reports.
    TempDir run;
    data_tests::lay_out_clean(run);
    // The module with its right size lets the host check pass, so the status and the number of
    // problems depend on the data alone.
    run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
    // Comes after the clean layout because several faults overwrite its files. The rows without a
    // fault hold an empty function, which must not be called.
    if (c.fault) c.fault(run);
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      const CliRun r = data_tests::run_in(run, {"check", "--data"});
      EXPECT_EQ(r.status, c.status) << r.out;
      EXPECT_NE(r.out.find(l == Language::zh ? c.zh : c.en), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find(l == Language::zh ? "result:" : "结果："), std::string::npos) << r.out;
    }
  }
}

// The table of the markets' files lines up in both languages: its numbers end in one column,
// the Chinese heading's characters counted as two.
TEST_F(LanguageInForce, CheckDataTablesLineUpInBothLanguages) {
  TempDir run;
  data_tests::lay_out_clean(run);
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    const CliRun r = data_tests::run_in(run, {"check", "--data"});
    // The heading is looked up after the language was set, since text gives it in the language in
    // force; the same holds for the column names below.
    const std::vector<std::string> lines = block_of(r.out, text(Msg::check_data_heading));
    ASSERT_EQ(lines.size(), 5u) << r.out;  // the headings, three markets, the newest day
    for (std::size_t i = 1; i < 4; ++i) {
      // The last column is right-aligned, so every line of a market must be exactly as wide as the
      // heading. Comparing bytes would fail in Chinese, where a character of three bytes takes two
      // columns.
      EXPECT_EQ(columns(lines[i]), columns(lines[0])) << lines[0] << "\n" << lines[i];
      // The end of the count of files, after the folder's name.
      const std::size_t count = lines[i].find_first_not_of(' ', lines[i].find("DAYSTAT") + 7);
      // The left side measures the line up to the space behind the count, the right side the start
      // of the heading plus its width. Both give the column just after the last character, so
      // counts with different numbers of digits still have to match.
      EXPECT_EQ(columns(lines[i].substr(0, lines[i].find(' ', count))),
                column_of(lines[0], text(Msg::check_data_files)) + columns(text(Msg::check_data_files)))
          << lines[0] << "\n"
          << lines[i];
    }
  }
}

// What check --online says, in both languages, of answers that serve and of those that fail;
// the reasons of the failures are the download's own texts.
TEST_F(LanguageInForce, CheckOnlineSpeaksTheLanguageInForce) {
  const std::string xml = [] {
    std::string out = "<?xml version=\"1.0\" encoding=\"gbk\"?><data>";
    // Twelve lines are above the limit of 10, under which an update leaves a list alone, so this
    // answer draws no warning.
    for (int i = 0; i < 12; ++i)
      out += "<line no=\"" + std::to_string(i) + "\"><stk>SH60000" + std::to_string(i) + "</stk></line>";
    return out + "</data>";
  }();
  // [行业] 银行=, [概念] 券商=, [地域] 上海=, [证监会行业] J=
  const std::string catalogue =
      "[\xd0\xd0\xd2\xb5]\r\n\xd2\xf8\xd0\xd0=SH600000\r\n[\xb8\xc5\xc4\xee]\r\n\xc8\xaf\xc9\xcc=SH600030\r\n"
      "[\xb5\xd8\xd3\xf2]\r\n\xc9\xcf\xba\xa3=SH600000\r\n[\xd6\xa4\xbc\xe0\xbb\xe1\xd0\xd0\xd2\xb5]\r\nJ="
      "SH600000\r\n";
  // Both servers live through all cases, and the address of each is part of the expected texts.
  // The good one gives just a warning, for its short zttz.xml. The bad one mixes faults that are
  // only warned of with faults that count as problems.
  LoopbackServer good, bad;
  // This body is 75 bytes long, and the expected line names that size and its 2 entries; a change
  // here has to be followed there.
  good.set("/ygetblockallddxpm.php",
           loopback_answer(
               "{\"updatetime\":\"2013-01-04 15:00:03\",\"data\":[[\"880301\",\"x\"],[\"880302\",\"y\"]]}"));
  good.set("/ygetnewallddxpm.php", loopback_answer("{\"nowdate\":\"2013-01-04\",\"data\":[[\"600000\"]]}"));
  good.set("/platform/download/ABK/full.ABK", loopback_answer(catalogue));
  good.set("/platform/fyb/ychpj/jgpjhz.xml", loopback_answer(xml));
  // Cut just before the line numbered 2 and closed again, so two lines remain and the XML stays
  // complete. That is below 10 and gives the warning, but the result is still that all is well.
  good.set("/platform/fyb/zqsc/zttz.xml",
           loopback_answer(xml.substr(0, xml.find("<line no=\"2\"")) + "</data>"));
  LoopbackResponse gone;
  gone.mode = LoopbackResponse::Mode::close_at_once;
  // Has an entry but no update time, which is a warning and not a problem.
  bad.set("/ygetblockallddxpm.php", loopback_answer("{\"data\":[[\"880301\"]]}"));
  bad.set("/ygetnewallddxpm.php", loopback_answer(""));
  LoopbackResponse missing = loopback_answer("no such list");
  missing.status = 404;
  missing.reason = "Not Found";
  // The first two sections are swapped. The one that should come second now stands before the
  // first and is reported as out of order, while the other two are missing altogether. This is a
  // warning, so the 3 problems are the empty stock list, the closed connection and the 404.
  bad.set("/platform/download/ABK/full.ABK",
          loopback_answer("[\xb8\xc5\xc4\xee]\r\n\xc8\xaf\xc9\xcc=SH600030\r\n[\xd0\xd0\xd2\xb5]"
                          "\r\n\xd2\xf8\xd0\xd0=SH600000\r\n"));
  bad.set("/platform/fyb/ychpj/jgpjhz.xml", gone);
  bad.set("/platform/fyb/zqsc/zttz.xml", missing);
  std::string closed;
  {
    LoopbackServer ended;
    closed = ended.address();
  }
  const std::string g = good.address(), b = bad.address();
  // A server of nullptr stands for the address where nothing listens any more. Times change from
  // run to run, so the pieces stop before a duration or start after it.
  const struct {
    const LoopbackServer* server;
    const char* proxy;  // of zuraded.ini, or nullptr
    int status;
    std::string en;  // a piece of the output, its spaces squeezed
    std::string zh;
  } cases[] = {
      {&good, nullptr, 0,
       "\nonline\n feed server " + g + "\n asking " + g + " for the block list; waiting at most ",
       "\n联网检查\n 资金流向数据服务器 " + g + "\n 正在向 " + g + " 请求板块排行；最多等 "},
      {&good, nullptr, 0, " list answer time size content\n block list HTTP 200 ",
       " 列表 应答 用时 大小 内容\n 板块排行 HTTP 200 "},
      {&good, nullptr, 0, " ms 75 bytes update time 2013-01-04 15:00:03, 2 entries\n stock list HTTP 200 ",
       " 毫秒 75 字节 更新时间 2013-01-04 15:00:03，2 个条目\n 个股排行 HTTP 200 "},
      {&good, nullptr, 0,
       " bytes 1 entry\n catalogue server " + g + "\n asking " + g + " for full.ABK; waiting at most ",
       " 字节 1 个条目\n 板块目录服务器 " + g + "\n 正在向 " + g + " 请求 full.ABK；最多等 "},
      {&good, nullptr, 0, " s\n file answer time size content\n full.ABK HTTP 200 ",
       " 秒\n 文件 应答 用时 大小 内容\n full.ABK HTTP 200 "},
      {&good, nullptr, 0,
       " bytes sections [\xe8\xa1\x8c\xe4\xb8\x9a] [\xe6\xa6\x82\xe5\xbf\xb5] [\xe5\x9c\xb0\xe5\x9f\x9f] "
       "[\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]\n",
       " 字节 分节：[\xe8\xa1\x8c\xe4\xb8\x9a] [\xe6\xa6\x82\xe5\xbf\xb5] [\xe5\x9c\xb0\xe5\x9f\x9f] "
       "[\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]\n"},
      {&good, nullptr, 0, " bytes 12 lines\n", " 字节 12 行\n"},
      {&good, nullptr, 0,
       "\nwarning: zttz.xml has fewer than 10 lines: the update leaves its block list as it is\nresult: all "
       "is well\n",
       "\n注意：zttz.xml 不到 10 行：更新时不改动它对应的自定义板块文件\n结果：一切正常\n"},
      {&bad, nullptr, 1, " block list HTTP 200 ", " 板块排行 HTTP 200 "},
      {&bad, nullptr, 1, " bytes update time none, 1 entry\n", " 字节 没有更新时间，1 个条目\n"},
      {&bad, nullptr, 1, "\nwarning: block list has no usable update time: the feed stores nothing\n",
       "\n注意：板块排行的更新时间无法识别：什么也不会保存\n"},
      {&bad, nullptr, 1, " stock list failed ", " 个股排行 失败 "},
      {&bad, nullptr, 1, "\n - stock list: " + b + " answered with ",
       "\n - 个股排行：" + b + " 的应答不可用："},
      {&bad, nullptr, 1,
       " sections [\xe8\xa1\x8c\xe4\xb8\x9a]; missing [\xe6\xa6\x82\xe5\xbf\xb5] (out of order) "
       "[\xe5\x9c\xb0\xe5\x9f\x9f] [\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]\n",
       " 分节：[\xe8\xa1\x8c\xe4\xb8\x9a]；缺少 [\xe6\xa6\x82\xe5\xbf\xb5]（顺序不对） "
       "[\xe5\x9c\xb0\xe5\x9f\x9f] "
       "[\xe8\xaf\x81\xe7\x9b\x91\xe4\xbc\x9a\xe8\xa1\x8c\xe4\xb8\x9a]\n"},
      {&bad, nullptr, 1, "\nwarning: full.ABK lacks [\xe6\xa6\x82\xe5\xbf\xb5] (out of order) ",
       "\n注意：full.ABK 里缺少 [\xe6\xa6\x82\xe5\xbf\xb5]（顺序不对） "},
      {&bad, nullptr, 1, "\n - jgpjhz.xml: no answer from " + b + "\n",
       "\n - jgpjhz.xml：" + b + " 没有应答\n"},
      {&bad, nullptr, 1, "\n - zttz.xml: " + b + " answered HTTP 404\n",
       "\n - zttz.xml：" + b + " 应答 HTTP 404\n"},
      {&bad, nullptr, 1, "\nresult: 3 problems\n", "\n结果：发现 3 个问题\n"},
      {&good, "zuraded-proxy.invalid:3128", 1,
       "\n feed server zuraded-feed.invalid through the proxy zuraded-proxy.invalid:3128\n asking "
       "zuraded-feed.invalid "
       "through the proxy zuraded-proxy.invalid:3128 for the block list; waiting at most ",
       "\n 资金流向数据服务器 zuraded-feed.invalid，经代理服务器 zuraded-proxy.invalid:3128\n 正在经代理服务器 "
       "zuraded-proxy.invalid:3128 向 zuraded-feed.invalid 请求板块排行；最多等 "},
      {&good, "zuraded-proxy.invalid:3128", 1,
       ", so zuraded-feed.invalid was not asked; correct the proxy, or take it out to go direct\n",
       "，所以没有连接 zuraded-feed.invalid；请改正代理服务器的设置，或者去掉代理直接连接\n"},
      {nullptr, nullptr, 1,
       "\n - block list: no answer from " + closed + ": connection refused or the server unreachable\n",
       "\n - 板块排行：" + closed + " 没有应答：服务器拒绝连接，或者无法访问服务器\n"},
      {&bad, nullptr, 1, "\n - stock list: " + b + " answered with an empty body\n",
       "\n - 个股排行：" + b + " 的应答不可用：应答里没有数据\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.en);
    TempDir run;
    lay_out(run);
    // Written before the run and only for the proxy rows; in the others no settings file exists
    // and the feed goes direct.
    if (c.proxy != nullptr) run.write("\\zuraded.ini", std::string("[feed]\r\nproxy=") + c.proxy + "\r\n");
    const std::string server = c.server == nullptr ? closed : c.server->address();
    // Names under .invalid are reserved and do not resolve, so the proxy rows reach no real host.
    // The feed gets such a name so that the message can tell the server asked for from the proxy
    // that failed; the catalogue still goes to the loopback server.
    const std::string feed = c.proxy != nullptr ? std::string("zuraded-feed.invalid") : server;
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      const CliRun r = check(run, {"--online", "--server", feed, "--catalogue-server", server});
      EXPECT_EQ(r.status, c.status) << r.out;
      // Runs of spaces are squeezed because the padding depends on the width of times and sizes;
      // the alignment is tested separately below.
      EXPECT_NE(squeeze_spaces(r.out).find(l == Language::zh ? c.zh : c.en), std::string::npos) << r.out;
    }
  }
}

// The columns of check --online line up in Chinese: each answer under its heading, each size
// ending under its heading's end.
TEST_F(LanguageInForce, CheckOnlineTablesLineUpInBothLanguages) {
  // One answer serves and one is empty, so the table has a row with "HTTP 200" and a row with the
  // word for failure. Those texts differ in width, above all in Chinese, and both have to start
  // under the same heading.
  LoopbackServer server;
  const std::string list = "{\"updatetime\":\"2013-01-04 15:00:03\",\"data\":[]}";
  server.set("/ygetblockallddxpm.php", loopback_answer(list));
  server.set("/ygetnewallddxpm.php", loopback_answer(""));
  TempDir run;
  lay_out(run);
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    const CliRun r =
        check(run, {"--online", "--server", server.address(), "--catalogue-server", server.address()});
    const std::vector<std::string> lines = block_of(r.out, text(Msg::check_online_list));
    // The rows read below are the heading, the block list and the stock list; the ASSERT stops the
    // test before it would index past the end.
    ASSERT_GE(lines.size(), 3u) << r.out;
    const int answer = column_of(lines[0], text(Msg::check_online_answer));
    const int size_end =
        column_of(lines[0], text(Msg::check_online_size)) + columns(text(Msg::check_online_size));
    EXPECT_EQ(column_of(lines[1], "HTTP 200"), answer) << lines[0] << "\n" << lines[1];
    EXPECT_EQ(column_of(lines[2], text(Msg::check_online_failed)), answer) << lines[0] << "\n" << lines[2];
    // Made by the tool's own function in the language in force, since the unit of the size is
    // translated too.
    const std::string size = size_text(static_cast<long long>(list.size()));
    // Sizes are right-aligned, so their end is compared with the end of the heading, while the
    // answers above are compared by their start.
    EXPECT_EQ(column_of(lines[1], size) + columns(size), size_end) << lines[0] << "\n" << lines[1];
  }
}

// The usage line of a help wraps by the columns a console gives Chinese (two a character).
TEST_F(LanguageInForce, TheUsageLineOfAHelpWrapsUnderTheCommandInBothLanguages) {
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    const std::string help = run_cli({"daystat", "--help"}).out;
    // Ends with the space behind the command, which is where the options begin and where the next
    // line has to begin as well.
    const std::string head = std::string(text(Msg::help_usage_head)) + program_name() + " daystat ";
    ASSERT_EQ(help.rfind(head, 0), 0u) << help;
    const std::size_t second = help.find('\n') + 1;
    // English "usage: " is 7 columns, Chinese "用法：" 6 (9 bytes).
    const std::size_t indent = (l == Language::zh ? 6 : 7) + std::string(program_name()).size() + 9;
    // The 9 in the indent is " daystat " with both of its spaces, so a program name of 7 letters
    // gives 7 + 7 + 9 = 23 in English and 22 in Chinese. Taking one character more than the indent
    // checks that the bracket of an option follows at once, neither earlier nor later.
    EXPECT_EQ(help.substr(second, indent + 1), std::string(indent, ' ') + "[") << help;
  }
}

// Before a command is known the message cannot name one: it has to start with "zuraded: --lang",
// where the same mistake after a command reads "zuraded: check: --lang". The check named in the
// second run must not take place.
TEST_F(LanguageInForce, LangBeforeTheCommandWantsALanguage) {
  const CliRun missing = run_cli({"--lang"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("zuraded: --lang needs a value\n", 0), 0u) << missing.err;
  const CliRun bad = run_cli({"--lang", "de", "check"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("zuraded: --lang wants zh or en, not 'de'\n", 0), 0u) << bad.err;
}

#ifndef _WIN32
// The locale of the process decides when --lang does not: LANG=zh_CN.UTF-8 Chinese, LANG=C
// English, and --lang en over a Chinese locale; for the help and the usage errors as for check.
TEST(LanguageOfTheProcess, TheLocaleDecidesUnlessLangSays) {
  // An empty variable counts as not set, so the empty assignments remove what the tester's own
  // environment may hold. LC_ALL goes before LC_MESSAGES and that before LANG: in the last row
  // LC_ALL=C wins over the Chinese LANG and the tool has to speak English.
  struct Locale {
    const char* assignments;
    const char* lang_flag;  // nullptr: none
    bool chinese;
  } const locales[] = {
      {"LC_ALL= LC_MESSAGES= LANG=zh_CN.UTF-8", nullptr, true},
      {"LC_ALL= LC_MESSAGES= LANG=C", nullptr, false},
      {"LC_ALL= LC_MESSAGES= LANG=zh_CN.UTF-8", "en", false},
      {"LC_ALL= LC_MESSAGES= LANG=C", "zh", true},
      {"LC_ALL=C LC_MESSAGES= LANG=zh_CN.UTF-8", nullptr, false},
  };
  for (const Locale& locale : locales) {
    for (const LanguageCase& c : language_cases()) {
      if (args_text(c.args).find("--lang") != std::string::npos) continue;
      std::string line = std::string("env ") + locale.assignments + " '" ZR_CLI_BINARY "'";
      // The single quotes keep the shell from expanding "/?" and "-?" as file patterns and hold "a
      // b" together as one argument. No argument in the table may therefore contain a single
      // quote.
      for (const std::string& a : c.args) line += " '" + a + "'";
      if (locale.lang_flag != nullptr) {
        // The flag is added at the end here, where an option still waiting for its value would
        // meet it.
        if (c.open_end) continue;
        line += std::string(" --lang ") + locale.lang_flag;
      }
      // A process of its own is needed because the locale comes from its environment. The language
      // set inside the test process plays no part, so this test does without the fixture.
      const CliRun r = run_process("/bin/sh", {"-c", line});
      EXPECT_EQ(r.status, c.status) << line;
      EXPECT_NE(shown(r, c.status).find(locale.chinese ? c.zh : c.en), std::string::npos)
          << line << "\n" << shown(r, c.status);
    }
    // check on a healthy and on a broken installation, one run of each.
    const CheckInstallations installations;
    // Keeps the output of each folder, so the many cases cost four runs per locale, one for each
    // installation. The keys are addresses inside installations, which is declared first and
    // therefore lives longer.
    std::map<const TempDir*, CliRun> runs;
    for (const CheckCase& c : check_cases(installations)) {
      std::string line = std::string("env ") + locale.assignments + " '" ZR_CLI_BINARY "' check --run-dir '" +
                         c.run->path() + "'";
      if (locale.lang_flag != nullptr) line += std::string(" --lang ") + locale.lang_flag;
      if (runs.count(c.run) == 0) runs[c.run] = run_process("/bin/sh", {"-c", line});
      expect_check_speaks(runs[c.run], c, locale.chinese, line);
    }
  }
}
#endif

}  // namespace
