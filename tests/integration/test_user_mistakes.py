"""The usual first mistakes of a user, under Wine in a folder named in Chinese (code page 936):
for each, what `zuraded.exe check` says and what the plug-in writes into its log at start, in
words that say what is wrong and what to do. Then the plug-in's status file, written with
the log off, and shown by check; check --online's line of what it asks; and the first
catalogue download going through the proxy set in the prefix's registry."""

import os
import shutil
import subprocess
import unittest

import harness
import test_blocks
import test_feed

BOM = b"\xef\xbb\xbf"
LOG_ON = "[log]\r\nfile=zuraded.log\r\n"
COLON_UTF8 = "127.0.0.1：8080".encode("utf-8")
NOT_A_TERMINAL = "this folder does not look like the host terminal's folder"


def ini(text, encoding="gbk"):
    return text.encode(encoding)


class UserMistakes(harness.WineTestCase):
    def tool(self, *args):
        env = harness.wine_env()
        harness.ensure_wine_server(env)
        status, out, err = harness.run_tool(args, self.out_dir, self.out_dir, env)
        return status, out.decode("utf-8", "replace").replace("\r\n", "\n"), err.decode("utf-8", "replace")

    def setUp(self):
        super().setUp()
        self.out_dir = os.path.join(self.run_dir.path, "tool-output")
        os.makedirs(self.out_dir)

    def terminal(self, browser_module_size=harness.BROWSER_MODULE_SIZE, folders=True):
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER, browser_module_size=browser_module_size)
        if folders:
            for folder in ("data/SH/DAYSTAT", "data/SZ/DAYSTAT", "data/B$/DAYSTAT", "userdata/SelfData"):
                os.makedirs(run_dir.file(folder))
        return run_dir

    def plugin_log(self, run_dir):
        """The plug-in's log lines after a start in run_dir (its settings must switch the log on)."""
        self.run_host("--probe", "700", quit_on="probe", quit_after=3000, run_dir=run_dir)
        return harness.log_events(run_dir.read("zuraded.log"))

    def test_each_mistake_is_told_by_check_and_by_the_log(self):
        closed = "127.0.0.1:%d" % harness.closed_port()
        feed = "Until it is corrected, the built-in feed server feed.zuraded.net is used."
        cases = [
            # (name, the installation as the user left it, what check says, what the log says)
            ("a misspelt key",
             dict(settings=ini("[servers]\r\nfeed_server_adress=127.0.0.1:8080\r\n" + LOG_ON)),
             "zuraded.ini: [servers] feed_server_adress is not a setting zuraded knows, so it is not used; "
             "did you mean feed_server_address?", None),
            ("UTF-8 with its mark, a full-width colon",
             dict(settings=BOM + b"[servers]\r\nfeed_server_address=" + COLON_UTF8 + ini("\r\n" + LOG_ON)),
             'zuraded.ini: feed_server_address = "127.0.0.1：8080" is refused: "：" is a full-width colon, '
             'typed with a Chinese input method; type the plain colon ":" instead. ' + feed, None),
            ("UTF-8 without its mark",
             dict(settings=b"[servers]\r\nfeed_server_address=" + COLON_UTF8 + ini("\r\n" + LOG_ON)),
             "zuraded.ini is saved as UTF-8 without a byte order mark, so zuraded reads every character beyond "
             "plain English letters and digits wrongly. Open it in Notepad, choose File > Save As, set Encoding "
             'to "ANSI"', None),
            ("the value typed in UTF-8 without its mark, shown as typed",
             dict(settings=b"[servers]\r\nfeed_server_address=" + COLON_UTF8 + ini("\r\n" + LOG_ON)),
             'zuraded.ini: feed_server_address = "127.0.0.1：8080" is refused: "：" is a full-width colon', None),
            ("full-width digits",
             dict(settings=ini("[servers]\r\nfeed_server_address=127.0.0.1:８０８０\r\n" + LOG_ON)),
             'is refused: "８" is a full-width digit, typed with a Chinese input method; type the plain digit '
             '"8" instead. ' + feed, None),
            ("a web address",
             dict(settings=ini("[servers]\r\nfeed_server_address=http://127.0.0.1:8080\r\n" + LOG_ON)),
             'zuraded.ini: feed_server_address = "http://127.0.0.1:8080" is refused: it begins with "http://"; '
             "write only the host and its port, such as 127.0.0.1:8080. " + feed, None),
            ("a refused proxy: the feed goes direct",
             dict(settings=ini("[feed]\r\nproxy=127.0.0.1:\r\n" + LOG_ON)),
             'zuraded.ini: proxy = "127.0.0.1:" is refused: no port follows the colon; write the port after it '
             "(such as :8080) or leave the colon out. Until it is corrected, the feed goes direct, without a "
             "proxy.", None),
            ("a wrong browser module",
             dict(browser_module_size=harness.BROWSER_MODULE_SIZE - 1, settings=ini(LOG_ON)),
             "fails: this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is "
             "10,380,799 bytes, where the version zuraded is made for has one of 10,380,800 bytes.",
             "host check failed: this terminal's version is not the one zuraded is made for: its "
             "KVT_StockBrowser.dll is 10,380,799 bytes, where the version zuraded is made for has one of "
             "10,380,800 bytes; the plug-in stays idle"),
            ("a file that marks another version",
             dict(sentinel="KVTEDB.dll", settings=ini(LOG_ON)),
             "fails: this terminal's version is not the one zuraded is made for: KVTEDB.dll in its folder marks "
             "another version.",
             "host check failed: this terminal's version is not the one zuraded is made for: KVTEDB.dll in its "
             "folder marks another version; the plug-in stays idle"),
            ("an empty folder",
             dict(browser_module_size=None, folders=False, settings=ini(LOG_ON)),
             NOT_A_TERMINAL,
             "host check failed: KVT_StockBrowser.dll is not in this folder, so this is not the folder of the "
             "terminal zuraded is made for; the plug-in stays idle"),
        ]
        for name, given, told, logged in cases:
            with self.subTest(name):
                run_dir = self.terminal(given.get("browser_module_size", harness.BROWSER_MODULE_SIZE),
                                        given.get("folders", True))
                run_dir.write("zuraded.ini", given["settings"])
                if "sentinel" in given:
                    run_dir.write(given["sentinel"], b"x")
                status, out, err = self.tool("check", "--run-dir", run_dir.wine_path())
                self.assertEqual(status, 1, out + err)
                self.assertIn(told, out)
                self.assertNotIn("result: all is well", out)
                self.assertEqual(out.count(NOT_A_TERMINAL), 1 if told == NOT_A_TERMINAL else 0, out)
                events = self.plugin_log(run_dir)
                # The log says what check says about the settings, and the host check's verdict.
                expected = logged if logged is not None else told
                self.assertTrue(any(expected in e for e in events), "\n".join(events))

        with self.subTest("a folder that does not exist"):
            missing = self.run_dir.wine_path() + "\\股票 不存在"
            status, out, err = self.tool("check", "--run-dir", missing)
            self.assertEqual(status, 2, out + err)
            self.assertIn("zuraded: check: run directory '%s' does not exist: name the folder of the host "
                          "terminal's program, the one that holds KVT_StockBrowser.dll" % missing, err)

        with self.subTest("a proxy that refuses"):
            run_dir = self.terminal()
            for folder in test_feed.MARKETS:
                os.makedirs(run_dir.file("data/%s/DAYSTAT" % folder), exist_ok=True)
            run_dir.write_own_settings(feed_server_address="zuraded-feed.invalid", proxy=closed, entry_pause_ms=0,
                                       log_file="zuraded.log")
            status, out, err = self.tool("check", "--online", "--run-dir", run_dir.wine_path(),
                                         "--catalogue-server", closed)
            reason = "the proxy %s refuses the connection or cannot be reached" % closed
            self.assertIn("  - block list: %s, so zuraded-feed.invalid was not asked" % reason, out)
            self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000, run_dir=run_dir)
            events = harness.log_events(run_dir.read("zuraded.log"))
            self.assertTrue(any(e.startswith("download /ygetblockallddxpm.php from zuraded-feed.invalid:80: failed "
                                             "after ") and e.endswith(" ms: " + reason) for e in events),
                            "\n".join(events))


class PluginStatus(harness.WineTestCase):
    """The plug-in's status file, written with the log off, and check telling it first."""

    def tool_check(self, run_dir):
        out_dir = os.path.join(run_dir.path, "..", "tool-output")
        os.makedirs(out_dir, exist_ok=True)
        env = harness.wine_env()
        harness.ensure_wine_server(env)
        _, out, _ = harness.run_tool(("check", "--run-dir", run_dir.wine_path()), out_dir, out_dir, env)
        return out.decode("utf-8", "replace").replace("\r\n", "\n")

    def status_lines(self, run_dir):
        return run_dir.read("zuraded.status").decode("gbk").split("\r\n")

    def feed_terminal(self, server):
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER)
        for market in test_feed.MARKETS:
            os.makedirs(run_dir.file("data/%s/DAYSTAT" % market))
        run_dir.write_own_settings(feed_server_address=server, entry_pause_ms=0)
        return run_dir

    def test_after_a_cycle_with_the_log_off(self):
        server = harness.HttpServer(test_feed.sample_lists())
        self.addCleanup(server.close)
        run_dir = self.feed_terminal("127.0.0.1:%d" % server.port)
        self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000, run_dir=run_dir)
        self.assertFalse(run_dir.exists("zuraded.log"))
        lines = self.status_lines(run_dir)
        self.assertEqual(lines[0], "zuraded status")
        for line in ("version: " + harness.version(), "host check: passed", "state: running",
                     "block list: update time 2026-12-22 15:00:03 is new: 30 entries, 30 written, 0 failed",
                     "stock list: 50 entries, 50 written, 0 failed", "files written: 80", "files failed: 0"):
            self.assertIn(line, lines)
        self.assertTrue(any(line.startswith("next fetch: ") for line in lines), lines)
        out = self.tool_check(run_dir)
        self.assertRegex(out, r"\nplug-in\n  the plug-in last ran at \d\d:\d\d, wrote 80 files, next fetch at "
                              r"\d\d:\d\d\n")
        self.assertLess(out.index("\nplug-in\n"), out.index("\nhost check\n"))

    def test_after_a_failed_cycle(self):
        run_dir = self.feed_terminal("127.0.0.1:%d" % harness.closed_port())
        self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000, run_dir=run_dir)
        lines = self.status_lines(run_dir)
        self.assertIn("block list: failed: connection refused or the server unreachable", lines)
        self.assertIn("files written: 0", lines)
        self.assertIn(", wrote 0 files, next fetch at ", self.tool_check(run_dir))

    def test_after_a_failed_host_check(self):
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER,
                                   browser_module_size=harness.BROWSER_MODULE_SIZE + 1)
        log = self.run_host("--probe", "700", quit_on="probe", quit_after=3000, run_dir=run_dir)
        self.assertEqual(log.last("probe").int("icons"), 0, log.text)
        lines = self.status_lines(run_dir)
        self.assertIn("host check: failed", lines)
        self.assertIn("state: stopped at start", lines)
        self.assertIn("the plug-in stopped at start: this terminal's version is not the one zuraded is made for: "
                      "its KVT_StockBrowser.dll is 10,380,801 bytes", self.tool_check(run_dir))


class OnlineWaiting(unittest.TestCase):
    def test_says_what_it_asks_at_once(self):
        # A server that takes the request and says nothing: the tool's line of what it asks is
        # in its output while it waits, in the prefix's Chinese and with --lang en in English.
        with harness.StallingServer(hold_s=20) as server:
            run_dir = harness.RunDir(folder=harness.CHINESE_FOLDER)
            self.addCleanup(run_dir.remove)
            env = harness.wine_env()
            harness.ensure_wine_server(env)
            out_path = os.path.join(run_dir.path, "out.txt")
            address = "127.0.0.1:%d" % server.port
            for lang, line in (((), "  正在向 %s 请求板块排行；最多等 90 秒" % address),
                               (("--lang", "en"), "  asking %s for the block list; waiting at most 90 s" % address)):
                with self.subTest(lang=lang):
                    with open(out_path, "wb") as out:
                        process = subprocess.Popen(
                            ["wine", os.path.join(harness.BUILD_DIR, "zuraded.exe"), "check", "--online", "--run-dir",
                             run_dir.wine_path(), "--server", address, "--catalogue-server", address, *lang],
                            env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
                    try:
                        shown = ""
                        for _ in range(100):  # Wine's start, then the line
                            with open(out_path, "rb") as f:
                                shown = f.read().decode("utf-8", "replace")
                            if line in shown or process.poll() is not None:
                                break
                            subprocess.run(["sleep", "0.1"])
                        self.assertIn(line, shown)
                        self.assertIsNone(process.poll(), shown)  # still waiting
                    finally:
                        process.kill()
                        process.wait()


class SystemProxy(unittest.TestCase):
    KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"

    def reg(self, env, *args):
        subprocess.run(["wine", "reg", *args], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)

    def test_the_first_catalogue_download_goes_through_the_proxy_of_the_system(self):
        origin = "http://zuraded-catalogue.invalid"
        routes = {server + path: body for server in (origin, origin + ":80")  # Wine's client names the port
                  for path, body in test_blocks.sample_bodies().items()}
        with harness.HttpServer(routes) as proxy:
            env = harness.wine_env()
            harness.ensure_wine_server(env)
            self.reg(env, "add", self.KEY, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f")
            self.reg(env, "add", self.KEY, "/v", "ProxyServer", "/d", "127.0.0.1:%d" % proxy.port, "/f")
            self.addCleanup(self.reg, env, "delete", self.KEY, "/v", "ProxyServer", "/f")
            self.addCleanup(self.reg, env, "add", self.KEY, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "0", "/f")
            run_dir = harness.RunDir(folder=harness.CHINESE_FOLDER)
            self.addCleanup(run_dir.remove)
            os.makedirs(run_dir.file("userdata/SelfData"))
            out_dir = os.path.join(run_dir.path, "tool-output")
            os.makedirs(out_dir)
            status, out, err = harness.run_tool(("blocks", "--run-dir", run_dir.wine_path(), "--server",
                                                 "zuraded-catalogue.invalid"), out_dir, out_dir, env)
            asked = [p.replace(".invalid:80/", ".invalid/") for p in proxy.requests]
            self.assertTrue(asked, out.decode("utf-8", "replace") + err.decode("utf-8", "replace"))
            # The very first request of the process went through the proxy, the catalogue first.
            self.assertEqual(asked[0], origin + "/platform/download/ABK/full.ABK", asked)


if __name__ == "__main__":
    unittest.main()


class DoubleClicked(unittest.TestCase):
    """zuraded.exe double-clicked in Explorer: alone in its console, without arguments, it
    checks its own folder and waits for Enter before its window closes."""

    @classmethod
    def setUpClass(cls):
        cls.xserver = harness.XServer()
        cls.env = harness.wine_env_on(cls.xserver)

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def test_checks_its_own_folder_and_waits_for_enter(self):
        import test_tool_console
        run_dir = harness.RunDir(folder=harness.CHINESE_FOLDER)
        self.addCleanup(run_dir.remove)
        for folder in ("data/SH/DAYSTAT", "data/SZ/DAYSTAT", "data/B$/DAYSTAT", "userdata/SelfData"):
            os.makedirs(run_dir.file(folder))
        shutil.copy(os.path.join(harness.BUILD_DIR, "zuraded.exe"), run_dir.path)
        report_path = os.path.join(run_dir.path, "..", "console-report.txt")
        with open(os.path.join(run_dir.path, "..", "probe-output.txt"), "wb") as out:
            done = subprocess.run(["wine", test_tool_console.PROBE, "Z:" + os.path.abspath(report_path).replace("/", "\\"),
                                   "--alone", "按回车键关闭这个窗口。", "--",
                                   run_dir.wine_path("zuraded.exe")],
                                  cwd=run_dir.path, env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                  timeout=180)
        self.assertEqual(done.returncode, 0, "the probe failed")
        with open(report_path, "rb") as f:
            report = test_tool_console.Report(f.read().decode("utf-8"))
        self.assertEqual(report.values["waited-for-enter"], "1", report.text)
        self.assertEqual(report.values["exit"], "0", report.text)
        # Double-clicked, it speaks the user's language: Chinese here.
        self.assertIn("终端文件夹：  %s\n" % run_dir.wine_path(), report.screen.replace("\r\n", "\n"))
        self.assertIn("结果：一切正常", report.screen)
        self.assertIn("zuraded.exe 检查的是它所在的文件夹。要检查别的文件夹，\n请把 zuraded.exe 复制到那里运行，或者在命令提示符里"
                      "运行\nzuraded.exe check ", report.screen.replace("\r\n", "\n"))
        self.assertTrue(report.screen.replace("\r\n", "\n").endswith("\n按回车键关闭这个窗口。\n"),
                        report.text)
