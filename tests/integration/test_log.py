"""The plug-in's log says why it is not working: the shipped DLL inside testhost.exe under
Wine, in the user's own folder named in Chinese, under code page 936. With [log] file= set,
the log carries the start (version, run directory, zuraded.ini), each refused setting with
the default used instead, and the host check's verdict with its reason, also when the check
fails and the plug-in stays idle. The log speaks the user's language: Chinese when the
prefix's user language is (its own, LC_ALL=zh_CN.UTF-8), English otherwise, and zuraded.exe
check reads back a log of either language."""

import os
import unittest

import harness
import test_feed

START = "plug-in started: version %s, run directory %s, zuraded.ini found"
IDLE = "; the plug-in stays idle"


class PluginLog(harness.WineTestCase):
    def chinese_run_dir(self, **kwargs):
        return self.new_run_dir(folder=harness.CHINESE_FOLDER, **kwargs)

    def test_the_start_names_each_refused_setting_and_the_default_used(self):
        run_dir = self.chinese_run_dir()
        port = harness.closed_port()
        # A note after the address, as users write them: the value is refused as a whole.
        run_dir.write_own_settings(feed_server_address="127.0.0.1:%d ; 测试" % port, entry_pause_ms="fast",
                                   log_file="zuraded.log")
        # The host ends before the first tick: only the lines of the start are written.
        self.run_host("--probe", "700", quit_on="probe", quit_after=3000, run_dir=run_dir)
        events = harness.log_events(run_dir.read("zuraded.log"))
        self.assertEqual(events, [
            START % (harness.version(), run_dir.wine_path()),
            'zuraded.ini: feed_server_address = "127.0.0.1:%d ; 测试" is refused: it holds a space; take the '
            "space out. Until it is corrected, the built-in feed server feed.zuraded.net is used." % port,
            'zuraded.ini: entry_pause_ms = "fast" is refused: "f" cannot stand in a pause, which is digits only '
            "(milliseconds). Until it is corrected, the built-in pause of 30 ms applies.",
            "host check passed: no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes",
        ])

    def test_a_failed_host_check_says_why_in_the_log(self):
        cases = [
            ("module missing", dict(browser_module_size=None), None,
             "KVT_StockBrowser.dll is not in this folder, so this is not the folder of the terminal zuraded is "
             "made for"),
            ("module a byte short", dict(browser_module_size=harness.BROWSER_MODULE_SIZE - 1), None,
             "this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is "
             "10,380,799 bytes, where the version zuraded is made for has one of 10,380,800 bytes"),
            ("a sentinel present", {}, "KVTRTD.dll",
             "this terminal's version is not the one zuraded is made for: KVTRTD.dll in its folder marks another "
             "version"),
        ]
        for name, kwargs, sentinel, reason in cases:
            with self.subTest(name):
                run_dir = self.chinese_run_dir(**kwargs)
                if sentinel:
                    run_dir.write(sentinel, b"x")
                run_dir.write_own_settings(log_file="zuraded.log")
                log = self.run_host("--probe", "700", quit_on="probe", quit_after=3000, run_dir=run_dir)
                self.assertEqual(log.last("probe").int("icons"), 0, log.text)  # idle: no tray icon
                self.assertEqual(harness.log_events(run_dir.read("zuraded.log")), [
                    START % (harness.version(), run_dir.wine_path()),
                    "host check failed: " + reason + IDLE,
                ])


class PluginLogLanguage(harness.WineTestCase):
    def test_a_cycle_is_logged_in_the_users_language_and_check_reads_it_back(self):
        server = harness.HttpServer(test_feed.sample_lists())
        self.addCleanup(server.close)
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER)
        for market in test_feed.MARKETS:
            os.makedirs(run_dir.file("data/%s/DAYSTAT" % market))
        address = "127.0.0.1:%d" % server.port
        run_dir.write_own_settings(feed_server_address=address, entry_pause_ms=0, log_file="zuraded.log")
        # The same terminal started by an English user and then by a Chinese one: one log of
        # both languages, its last cycle Chinese.
        cases = [
            (True, [START % (harness.version(), run_dir.wine_path()),
                    "host check passed: no file in the folder marks another version, and KVT_StockBrowser.dll "
                    "is 10,380,800 bytes",
                    "cycle start",
                    "download /ygetblockallddxpm.php from %s: HTTP 200, " % address,
                    "update time 2026-12-22 15:00:03: new",
                    "store block list: 30 entries, 30 written, 0 skipped, 0 failed",
                    "download /ygetnewallddxpm.php from %s: HTTP 200, " % address,
                    "store stock list: 50 entries, 50 written, 0 skipped, 0 failed",
                    "next fetch in 2 minutes"]),
            (False, ["插件已启动：版本 %s，终端文件夹 %s，已找到 zuraded.ini" % (harness.version(), run_dir.wine_path()),
                     "终端版本核对通过：没有表明其他版本的标记文件，KVT_StockBrowser.dll 正好是 10,380,800 字节",
                     "开始一轮数据更新",
                     "从 %s 下载 /ygetblockallddxpm.php：HTTP 200，" % address,
                     "更新时间 2026-12-22 15:00:03：是新数据",
                     "保存板块排行：共 30 条，写入 30 个，跳过 0 个，失败 0 个",
                     "从 %s 下载 /ygetnewallddxpm.php：HTTP 200，" % address,
                     "保存个股排行：共 50 条，写入 50 个，跳过 0 个，失败 0 个",
                     "2 分钟后再次更新"]),
        ]
        written = 0
        for english, want in cases:
            with self.subTest(english=english):
                log = self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000,
                                    run_dir=run_dir, english=english)
                events = harness.log_events(run_dir.read("zuraded.log"))[written:]
                written += len(events)
                self.assertEqual(len(events), len(want), "\n".join(events) + "\n" + log.text)
                for got, start in zip(events, want):
                    # A download's line ends in its figures, which vary.
                    self.assertTrue(got == start or (start.endswith((", ", "，")) and got.startswith(start)),
                                    "%s\nnot %s" % (got, start))

        out_dir = os.path.join(run_dir.path, "..", "tool-output")
        os.makedirs(out_dir, exist_ok=True)
        env = harness.wine_env()
        harness.ensure_wine_server(env)
        for args, english, heading in [((), False, "字节；最近一轮数据更新："),
                                       (("--lang", "en"), True, " bytes; the last fetch cycle:")]:
            with self.subTest(check_english=english):
                _, out, _ = harness.run_tool(("check", "--run-dir", run_dir.wine_path(), *args), out_dir, out_dir,
                                             env, english=english)
                shown = out.decode("utf-8", "replace").replace("\r\n", "\n")
                # The Chinese cycle, the last in the log, as it was written.
                self.assertRegex(shown, heading + r"\n    \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} 开始一轮数据更新\n")
                self.assertIn(" 2 分钟后再次更新\n", shown)
                self.assertNotIn(" cycle start\n", shown)

if __name__ == "__main__":
    unittest.main()
