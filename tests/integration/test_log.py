"""The plug-in's log says why it is not working: the shipped DLL inside testhost.exe under
Wine, in the user's own folder named in Chinese, under code page 936. With [log] file= set,
the log carries the start (version, run directory, zuraded.ini), each refused setting with
the default used instead, and the host check's verdict with its reason, also when the check
fails and the plug-in stays idle."""

import unittest

import harness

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
            'setting feed_server_address="127.0.0.1:%d ; 测试" refused (not HOST or HOST:PORT): '
            "the built-in default feed.zuraded.net is used" % port,
            'setting entry_pause_ms="fast" refused (not 0 to 10000 ms): the built-in default 30 ms is used',
            "host check passed: no sentinel file is present and KVT_StockBrowser.dll is 10,380,800 bytes",
        ])

    def test_a_failed_host_check_says_why_in_the_log(self):
        cases = [
            ("module missing", dict(browser_module_size=None), None, "KVT_StockBrowser.dll is missing"),
            ("module a byte short", dict(browser_module_size=harness.BROWSER_MODULE_SIZE - 1), None,
             "KVT_StockBrowser.dll is 10,380,799 bytes, not 10,380,800"),
            ("a sentinel present", {}, "KVTRTD.dll", "KVTRTD.dll is present"),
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


if __name__ == "__main__":
    unittest.main()
