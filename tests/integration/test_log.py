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
            'zuraded.ini: feed_server_address = "127.0.0.1:%d ; 测试" is refused: it holds a space; take the '
            "space out. Until it is corrected, the built-in feed server feed.zuraded.net is used." % port,
            'zuraded.ini: entry_pause_ms = "fast" is refused: "f" cannot stand in a pause, which is digits only '
            "(milliseconds). Until it is corrected, the built-in pause of 30 ms applies.",
            "host check passed: no sentinel file is present and KVT_StockBrowser.dll is 10,380,800 bytes",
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


if __name__ == "__main__":
    unittest.main()
