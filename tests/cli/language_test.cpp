// The tool's messages in the user's language: the same cases in English and in Chinese, by
// the language in force, by --lang, and (natively) by the locale of the process.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/messages.hpp"
#include "cli/check_run.hpp"
#include "cli/data_run.hpp"
#include "cli_run.hpp"
#include "support/temp_dir.hpp"

namespace {

struct LanguageCase {
  std::vector<std::string> args;
  int status;
  const char* en;  // a piece of stderr (or, for a status of 0, stdout) in English
  const char* zh;  // the same piece in Chinese
  bool open_end = false;  // the last option wants a value: nothing may follow it
};

// Usage errors and help, the same cases in both languages.
const std::vector<LanguageCase>& language_cases() {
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

std::string shown(const CliRun& r, int status) { return status == 0 ? r.out : r.err; }

std::string args_text(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += a + " ";
  return s;
}

class LanguageInForce : public ::testing::Test {
 protected:
  void TearDown() override { set_message_language(Language::en); }
};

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

TEST_F(LanguageInForce, LangChoosesWhereverItStandsAndOverridesTheSystem) {
  for (const LanguageCase& c : language_cases()) {
    for (const char* lang : {"zh", "en"}) {
      if (args_text(c.args).find("--lang") != std::string::npos) continue;
      const Language other = std::string(lang) == "zh" ? Language::en : Language::zh;
      const std::string want = std::string(lang) == "zh" ? c.zh : c.en;
      // After the arguments, before them (as --lang=...), and before the command.
      std::vector<std::string> after = c.args;
      after.insert(after.end(), {"--lang", lang});
      std::vector<std::string> joined = c.args;
      joined.insert(joined.begin() + 1, std::string("--lang=") + lang);
      std::vector<std::string> first = c.args;
      first.insert(first.begin(), {"--lang", lang});
      const std::vector<std::vector<std::string>> placings = {after, joined, first};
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
  const std::string header("\xAA\x01\x89\xFF\x02\x00", 6);
  const std::string record = std::string("\x02\x00", 2) + std::string(26, '\0');
  dir.write("\\empty.DAT", "");
  dir.write("\\torn.DAT", header + record + "xyz");
  dir.write("\\magic.DAT", std::string("\x00\x01\x89\xFF\x02\x00", 6) + record);
  dir.write("\\one.str", std::string("SH600000", 8) + std::string(4 + 244, '\0'));
  dir.write("\\odd.str", std::string(300, 'x'));
  const std::string empty = dir.join("\\empty.DAT"), torn = dir.join("\\torn.DAT"), magic = dir.join("\\magic.DAT");
  const std::string one = dir.join("\\one.str"), odd = dir.join("\\odd.str");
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
  };
  for (const LanguageCase& c : cases) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      const CliRun r = run_cli(c.args);
      EXPECT_EQ(r.status, c.status) << args_text(c.args);
      const std::string both = r.out + r.err;
      EXPECT_NE(both.find(l == Language::zh ? c.zh : c.en), std::string::npos) << args_text(c.args) << "\n" << both;
    }
  }
  // The columns of CSV and JSON, and JSON's words for where the code length came from, are
  // the same in every language.
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    EXPECT_EQ(csv_text(run_cli({"blocklist", one, "--format", "csv"}).out).rfind("code,name\n", 0), 0u);
    EXPECT_NE(run_cli({"blocklist", one, "--format", "json"}).out.find("\"code_length_source\": \"found from the file\""),
              std::string::npos);
    EXPECT_EQ(csv_text(run_cli({"daystat", torn, "--format", "csv"}).out)
                  .rfind("date,day,f16,f17,1000-T26,T24+T22,T22,1000-T27,T25+T23,T23\n", 0),
              0u);
  }
}

// What feed and blocks say of zuraded.ini, in both languages (a catalogue server that refuses
// the connection at once: only the warnings before the update matter here).
TEST_F(LanguageInForce, TheSettingsWarningsSpeakTheLanguageInForce) {
  TempDir run;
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
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    const CliRun r = run_cli(args);
    for (const auto& piece : pieces) {
      EXPECT_NE(r.err.find(l == Language::zh ? piece.zh : piece.en), std::string::npos) << r.err;
    }
  }
}

// Installations that check judges: one in order, one broken (a data folder missing, the
// browser module a byte short), one of another version, and an empty folder.
struct CheckInstallations {
  TempDir healthy, broken, other, empty;
  CheckInstallations() {
    lay_out(healthy);
    for (const char* folder : k_folders) {
      if (std::string(folder) != "\\data\\SZ\\DAYSTAT") broken.make_dirs(folder);
    }
    broken.write_sparse("\\KVT_StockBrowser.dll", k_module_size - 1);
    lay_out(other);
    other.write("\\zlib.dll", "x");
  }
};

struct CheckCase {
  const TempDir* run;
  int status;
  const char* en;
  const char* zh;
};

// What check says of each installation, in both languages; the file names, INI keys and
// values in its lines stay as they are.
std::vector<CheckCase> check_cases(const CheckInstallations& i) {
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
  EXPECT_EQ(r.out.find(chinese ? "result:" : "结果："), std::string::npos) << context << "\n" << r.out;
}

TEST_F(LanguageInForce, CheckSpeaksTheLanguageInForce) {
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
  struct RepairCase {
    const char* dry_run;
    const char* en;
    const char* zh;
  };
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
  };
  for (const RepairCase& c : cases) {
    for (const Language l : {Language::en, Language::zh}) {
      set_message_language(l);
      TempDir run;
      data_tests::lay_out_clean(run);
      run.write("\\data\\SH\\DAYSTAT\\600001.DAT", data_tests::k_torn);
      std::vector<std::string> args = {"repair"};
      if (c.dry_run != nullptr) args.push_back(c.dry_run);
      const CliRun r = data_tests::run_in(run, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find(l == Language::zh ? c.zh : c.en), std::string::npos) << r.out;
      EXPECT_EQ(r.out.rfind(l == Language::zh ? "终端文件夹：  " : "run directory  ", 0), 0u) << r.out;
    }
  }
}

// The usage line of a help wraps by the columns a console gives Chinese (two a character).
TEST_F(LanguageInForce, TheUsageLineOfAHelpWrapsUnderTheCommandInBothLanguages) {
  for (const Language l : {Language::en, Language::zh}) {
    set_message_language(l);
    const std::string help = run_cli({"daystat", "--help"}).out;
    const std::string head = std::string(text(Msg::help_usage_head)) + program_name() + " daystat ";
    ASSERT_EQ(help.rfind(head, 0), 0u) << help;
    const std::size_t second = help.find('\n') + 1;
    // English "usage: " is 7 columns, Chinese "用法：" 6 (9 bytes).
    const std::size_t indent = (l == Language::zh ? 6 : 7) + std::string(program_name()).size() + 9;
    EXPECT_EQ(help.substr(second, indent + 1), std::string(indent, ' ') + "[") << help;
  }
}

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
      for (const std::string& a : c.args) line += " '" + a + "'";
      if (locale.lang_flag != nullptr) {
        if (c.open_end) continue;
        line += std::string(" --lang ") + locale.lang_flag;
      }
      const CliRun r = run_process("/bin/sh", {"-c", line});
      EXPECT_EQ(r.status, c.status) << line;
      EXPECT_NE(shown(r, c.status).find(locale.chinese ? c.zh : c.en), std::string::npos)
          << line << "\n" << shown(r, c.status);
    }
    // check on a healthy and on a broken installation, one run of each.
    const CheckInstallations installations;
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
