// `zuraded check` on the opt-in log: its last cycle, where it may not go, links in the run
// directory, and a large log read from its tail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/product_texts.hpp"
#include "base/messages.hpp"
#include "cli/check_run.hpp"
#include "support/links.hpp"

namespace {

TEST(CheckCommand, ShowsTheLastCycleOfTheLogWhenThereIsOne) {
  TempDir run;
  lay_out(run);
  EXPECT_TRUE(check(run).out.find("log\n  off ([log] file=zuraded.log in zuraded.ini switches it on)\n") !=
              std::string::npos);
  run.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  EXPECT_NE(check(run).out.find("log\n  zuraded.log: not written yet\n"), std::string::npos);
  run.write("\\zuraded.log",
            "2026-12-23 10:00:00.000 cycle start\r\n"
            "2026-12-23 10:00:00.100 next period 240,000 ms (speed class 1, stale flag 1)\r\n"
            "2026-12-23 10:04:00.000 cycle start\r\n"
            "2026-12-23 10:04:00.200 download /ygetblockallddxpm.php: failed after 3 ms: no answer\r\n"
            "2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\r\n");
  const CliRun r = check(run);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find("log\n"
                 "  zuraded.log, 317 bytes; the last fetch cycle:\n"
                 "    2026-12-23 10:04:00.000 cycle start\n"
                 "    2026-12-23 10:04:00.200 download /ygetblockallddxpm.php: failed after 3 ms: no answer\n"
                 "    2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\n\n"),
      std::string::npos)
      << r.out;
}

// A log written in Chinese, or in English and then in Chinese after the user's language
// changed: check finds the last cycle in every one of them, in either language of its own,
// and shows the lines as they were written.
TEST(CheckCommand, FindsTheLastCycleOfALogInEitherLanguage) {
  TempDir run;
  lay_out(run);
  run.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  const std::string en = "2026-12-23 10:00:00.000 cycle start\r\n"
                         "2026-12-23 10:00:00.100 next fetch in 4 minutes\r\n";
  // 开始一轮数据更新, 2 分钟后再次更新 (GBK)
  const std::string zh = "2026-12-23 10:04:00.000 \xBF\xAA\xCA\xBC\xD2\xBB\xC2\xD6\xCA\xFD\xBE\xDD\xB8\xFC\xD0\xC2\r\n"
                         "2026-12-23 10:04:00.300 2 \xB7\xD6\xD6\xD3\xBA\xF3\xD4\xD9\xB4\xCE\xB8\xFC\xD0\xC2\r\n";
  const std::string en_shown = "    2026-12-23 10:00:00.000 cycle start\n"
                               "    2026-12-23 10:00:00.100 next fetch in 4 minutes\n\n";
  const std::string zh_shown = "    2026-12-23 10:04:00.000 开始一轮数据更新\n"
                               "    2026-12-23 10:04:00.300 2 分钟后再次更新\n\n";
  const struct {
    const char* name;
    std::string log;
    std::string shown;
  } cases[] = {
      {"English", en, en_shown},
      {"Chinese", zh, zh_shown},
      {"English, then Chinese", en + zh, zh_shown},
      {"Chinese, then English", zh + en, en_shown},
  };
  for (const auto& c : cases) {
    run.write("\\zuraded.log", c.log);
    const std::string size = std::to_string(c.log.size());
    for (const char* lang : {"en", "zh"}) {
      const CliRun r = check(run, {"--lang", lang});
      const std::string heading = std::string(lang) == "en"
                                      ? "  zuraded.log, " + size + " bytes; the last fetch cycle:\n"
                                      : "  zuraded.log，" + size + " 字节；最近一轮数据更新：\n";
      EXPECT_NE(r.out.find(heading + c.shown), std::string::npos) << c.name << ", --lang " << lang << "\n" << r.out;
    }
  }
  set_message_language(Language::en);
}

// The user's folder, named in Chinese with a space: 股票 终端 (GBK).
constexpr char k_chinese_folder[] = "\xB9\xC9\xC6\xB1 \xD6\xD5\xB6\xCB";

#ifdef _WIN32
// The short (8.3) name that the system gives a file of the run directory.
std::string short_name(const TempDir& run, const char* relative) {
  char shorter[MAX_PATH];
  const DWORD n = GetShortPathNameA(run.join(relative).c_str(), shorter, sizeof shorter);
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, sizeof shorter);
  const std::string path(shorter, n);
  const std::string name = path.substr(path.rfind('\\') + 1);
  EXPECT_NE(name, std::string(relative + 1));  // a short name of its own
  return name;
}
#endif

TEST(CheckCommand, ALogThatMayNotGoWhereTheSettingsSayIsAProblem) {
  const std::string dat = "\\data\\SH\\DAYSTAT\\000001.DAT";
  const struct {
    const char* name;
    // Makes what the case needs in the run directory and gives the setting (the system's path
    // bytes, as a user would write them into zuraded.ini).
    std::function<std::string(const TempDir&)> setting;
    const char* says;  // after "log\n  <setting>: refused, it "
  } cases[] = {
      {"a data file", [&](const TempDir&) { return "data\\SH\\DAYSTAT\\000001.DAT"; },
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
      {"the settings", [](const TempDir&) { return "zuraded.ini"; }, "is zuraded.ini, a file of the plug-in's own"},
      {"the status file", [](const TempDir&) { return "zuraded.status"; },
       "is zuraded.status, a file of the plug-in's own"},
      {"a device", [](const TempDir&) { return "COM1"; }, "names the device COM1, not a file"},
      {"a device in a folder", [](const TempDir&) { return "logs\\NUL.log"; },
       "names the device NUL.log, not a file"},
      {"a folder", [](const TempDir&) { return "userdata"; }, "is a directory"},
      {"a hard link to the settings",
       [](const TempDir& r) {
         EXPECT_TRUE(make_hard_link(r.join("\\zuraded.ini"), r.join("\\other.log")));
         return "other.log";
       },
       "is zuraded.ini, a file of the plug-in's own"},
      {"a hard link to a data file",
       [&](const TempDir& r) {
         EXPECT_TRUE(make_hard_link(r.join(dat), r.join("\\other.log")));
         return "other.log";
       },
       "is a file with more than one name (a hard link), which may be any file of the terminal's"},
      {"a symbolic link to the lock",
       [](const TempDir& r) {
         EXPECT_TRUE(make_symlink(r.join("\\zuraded.lock"), r.join("\\other.log")));
         return "other.log";
       },
       "is a link, which the log never writes through"},
      {"a pipe",
       [](const TempDir& r) {
         EXPECT_TRUE(make_fifo(r.join("\\fifo.log")));
         return "fifo.log";
       },
       "is not a plain file (a pipe or a device)"},
#ifdef _WIN32
      {"drive-relative on the run directory's drive",
       [](const TempDir& r) { return r.path().substr(0, 2) + "zuraded.ini"; },
       "is zuraded.ini, a file of the plug-in's own"},
      {"rooted, without a drive", [](const TempDir& r) { return r.path().substr(2) + "\\zuraded.ini"; },
       "is zuraded.ini, a file of the plug-in's own"},
      {"rooted with slashes, naming a data file",
       [](const TempDir& r) { return r.path().substr(2) + "/data/SH/DAYSTAT/000001.DAT"; },
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
      {"the short name of the tray window's settings",
       [](const TempDir& r) { return short_name(r, k_settings_file); },
       "is \xE7\x82\xB9\xE6\x92\xAD\xE9\x85\x8D\xE7\xBD\xAE.ini, a file of the plug-in's own"},  // 点播配置.ini
      {"the short name of the lock", [](const TempDir& r) { return short_name(r, "\\zuraded.lock"); },
       "is zuraded.lock, a file of the plug-in's own"},
#else
      {"a device file", [](const TempDir&) { return "/dev/zero"; }, "is not a plain file (a pipe or a device)"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run(k_chinese_folder);
    lay_out(run);
    run.write(dat, "data");
    run.write("\\zuraded.lock", "");
    run.write(k_settings_file, "");
    run.write("\\zuraded.ini", "[log]\r\nfile=placeholder\r\n");
    // Written over the same file ("wb" truncates it), so that a hard link to it stays one.
    run.write("\\zuraded.ini", "[log]\r\nfile=" + c.setting(run) + "\r\n");
    const CliRun r = check(run);
    remove_fifo(run.join("\\fifo.log"));
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string says = std::string(c.says) + "; no log is written\n";
    EXPECT_NE(r.out.find(": refused, it " + says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  - zuraded.ini: [log] file = \""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\" " + says), std::string::npos) << r.out;
    EXPECT_EQ(run.read(dat), "data");
  }
}

// A data folder that is a link, or is reached through one, elsewhere: the user may have moved
// the data on purpose, so check says so as a warning, not a problem, in either language.
TEST(CheckCommand, ADataFolderThatIsALinkElsewhereIsAWarning) {
  const struct {
    const char* name;
    const char* link;  // the folder that is a link to a folder of the same name outside
    Language language;
    const char* state;    // data\SH\DAYSTAT's in the table of folders
    const char* warning;  // the line of the warning
  } cases[] = {
      {"a market's folder", "\\data\\SH\\DAYSTAT", Language::en, "present, a link to another folder",
       "warning: data\\SH\\DAYSTAT is a link to another folder: the plug-in writes its files where the link points; if "
       "the data was moved there on purpose, that is as it should be\n"},
      {"the data folder", "\\data", Language::en, "present, reached through the link data",
       "warning: data\\SH\\DAYSTAT is reached through the link data: the plug-in writes its files where the link "
       "points; if the data was moved there on purpose, that is as it should be\n"},
      {"a market's folder", "\\data\\SH\\DAYSTAT", Language::zh, "存在，是指向另一个文件夹的链接",
       "注意：data\\SH\\DAYSTAT 是指向另一个文件夹的链接：插件会把文件写到链接指向的地方；如果数据是有意移到那里的，"
       "这样就没有问题\n"},
      {"the data folder", "\\data", Language::zh, "存在，经由链接 data 到达",
       "注意：data\\SH\\DAYSTAT 要经由链接 data 才能到达：插件会把文件写到链接指向的地方；如果数据是有意移到那里的，"
       "这样就没有问题\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    TempDir run(k_chinese_folder), outside;
    for (const char* folder : k_folders) {
      const std::string f = folder;
      (f.rfind(c.link, 0) == 0 ? outside : run).make_dirs(folder);
    }
    const std::string parent = std::string(c.link).substr(0, std::string(c.link).rfind('\\'));
    if (!parent.empty()) run.make_dirs(parent);
    run.write_sparse("\\KVT_StockBrowser.dll", k_module_size);
    ASSERT_TRUE(make_symlink(outside.join(c.link), run.join(c.link)));
    set_message_language(c.language);
    const CliRun r = check(run);
    set_message_language(Language::en);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("  data\\SH\\DAYSTAT    " + std::string(c.state) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
    // The one folder that is no link is not warned of ("warning: userdata...").
    std::string no_warning = message(Msg::check_warning, c.language, {{"warning", "userdata"}});
    no_warning.pop_back();  // its line's end
    EXPECT_EQ(r.out.find(no_warning), std::string::npos) << r.out;
  }
}

#ifndef _WIN32
// A run directory given through a link: the real path of its files is refused as theirs.
TEST(CheckCommand, ALogAtTheRealPathOfALinkedRunDirectorysFilesIsRefused) {
  TempDir real;
  lay_out(real);
  TempDir outer;
  ASSERT_TRUE(make_symlink(real.path(), outer.join("\\terminal")));
  const struct {
    std::string setting;
    const char* says;
  } cases[] = {
      {real.join("\\zuraded.ini"), "is zuraded.ini, a file of the plug-in's own"},
      {real.join("\\data\\SH\\DAYSTAT\\x.log"),
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
      {real.join("\\data\\SH\\..\\SH\\DAYSTAT\\x.log"),
       "is in data\\SH\\DAYSTAT, among the files the plug-in writes for the host terminal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    real.write("\\zuraded.ini", "[log]\r\nfile=" + c.setting + "\r\n");
    const CliRun r = run_cli({"check", "--run-dir", outer.join("\\terminal")});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(": refused, it " + std::string(c.says) + "; no log is written\n"), std::string::npos)
        << r.out;
  }
}
#endif

TEST(CheckCommand, ReadsOnlyTheTailOfALargeLog) {
  TempDir run;
  lay_out(run);
  run.write("\\zuraded.ini", "[log]\r\nfile=zuraded.log\r\n");
  const std::string cycle =
      "2026-12-23 10:04:00.000 cycle start\r\n"
      "2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\r\n";
  const std::string filler(3 * 1024 * 1024, 'x');
  run.write("\\zuraded.log", "2026-12-23 10:00:00.000 cycle start\r\n" + filler + "\r\n" + cycle);
  const CliRun r = check(run);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find("  zuraded.log, 3,145,882 bytes; the last fetch cycle:\n"
                 "    2026-12-23 10:04:00.000 cycle start\n"
                 "    2026-12-23 10:04:00.300 next period 360,000 ms (speed class 3, stale flag 0)\n\n"),
      std::string::npos)
      << r.out.substr(0, 2000);
  // The cycle that began before the last 64 KiB is not looked for.
  run.write("\\zuraded.log", "2026-12-23 10:00:00.000 cycle start\r\n" + filler + "\r\n");
  const CliRun old = check(run);
  EXPECT_NE(old.out.find("  zuraded.log, 3,145,767 bytes: no fetch cycle in its last 65,536 bytes\n"),
            std::string::npos)
      << old.out.substr(0, 2000);
}

}  // namespace
