"""The money-flow feed of the real plug-in inside testhost.exe under Wine: one second after the
start the first fetch cycle stores the sample lists into the host's DAYSTAT files, byte for
byte as `zuraded feed --once --pace-ms 0` does."""

import os
import subprocess
import time
import unittest

import harness

SAMPLES = os.path.join(harness.SOURCE_DIR, "tests", "data", "feed")
BLOCK_PATH = "/ygetblockallddxpm.php"
STOCK_PATH = "/ygetnewallddxpm.php"
MARKETS = ("SH", "SZ", "B$")
TIP = "FZQ处理器-更新时间【2026-12-22 15:00:03】"

# Records of a few securities of the sample lists, worked out from the lists by hand.
# 2026-12-22 is day 20809 (49 51).
HEADER = bytes.fromhex("AA0189FF4951")
EXPECTED = {
    "data/SH/DAYSTAT/000001.DAT": "49 51 56 D4 15 E5 A7 CD CC 01 DE FF F0 FF 06 03 26 00 1B 00",
    "data/SZ/DAYSTAT/399001.DAT": "49 51 15 E2 81 F9 D9 7D AE 02 17 00 11 00 18 03 DF FF E6 FF",
    "data/B$/DAYSTAT/880301.DAT": "49 51 A2 EB 35 52 90 03 0D 02 0A 00 F2 FF 8E 02 1C 00 11 00",
    "data/SH/DAYSTAT/600000.DAT": "49 51 11 FF 67 E0 66 58 DC 01 36 00 1C 00 8E 02 FA FF 0B 00",
    "data/SZ/DAYSTAT/000002.DAT": "49 51 75 9A 27 E0 EC 15 75 02 12 00 F6 FF E2 00 FD FF 16 00",
}


def sample_lists():
    """{path: bytes} of the two ranking lists, as the sample server answers them."""
    lists = {}
    for path in (BLOCK_PATH, STOCK_PATH):
        with open(os.path.join(SAMPLES, path[1:]), "rb") as f:
            lists[path] = f.read()
    return lists


def dat_files(root):
    """{relative path: bytes} of every DAT file under root/data."""
    found = {}
    for market in MARKETS:
        folder = os.path.join(root, "data", market, "DAYSTAT")
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                found["data/%s/DAYSTAT/%s" % (market, name)] = f.read()
    return found


class Feed(harness.WineTestCase):
    def setUp(self):
        super().setUp()
        self.server = harness.HttpServer(sample_lists())
        self.addCleanup(self.server.close)

    def make_daystat_folders(self, root):
        for market in MARKETS:
            os.makedirs(os.path.join(root, "data", market, "DAYSTAT"), exist_ok=True)

    def run_cli_feed_once(self):
        """`zuraded feed --once --pace-ms 0` (the Win32 build, under Wine) into a run directory
        of its own; gives that directory's DAT files."""
        cli_dir = self.new_run_dir(browser_module_size=None)
        self.make_daystat_folders(cli_dir.path)
        env = harness.wine_env()
        harness.ensure_wine_server(env)
        cli = os.path.join(harness.BUILD_DIR, "zuraded.exe")
        wine_dir = "Z:" + cli_dir.path.replace("/", "\\")
        done = subprocess.run(["wine", cli, "feed", "--once", "--pace-ms", "0", "--run-dir", wine_dir,
                               "--server", "127.0.0.1:%d" % self.server.port],
                              env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace"))
        return dat_files(cli_dir.path)

    def test_first_cycle_stores_both_lists_one_second_after_the_start(self):
        self.make_daystat_folders(self.run_dir.path)
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % self.server.port, entry_pause_ms=0)
        started = time.monotonic()
        # The tooltip is looked at once the cycle's end has set the next period.
        log = self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000)

        paths = [path.split("?")[0] for path in self.server.requests]
        self.assertEqual(paths, [BLOCK_PATH, STOCK_PATH], log.text)
        # The first tick comes one second after the window was made, and the stock list one
        # second after the block list was stored.
        first_request, second_request = self.server.request_times
        self.assertGreaterEqual(first_request - started, 1.0)
        self.assertGreaterEqual(second_request - first_request, 1.0)
        self.assertEqual(log.last("probe").values("tip"), [TIP], log.text)

        written = dat_files(self.run_dir.path)
        self.assertEqual(len(written), 30 + 50)
        for path, record in EXPECTED.items():
            with self.subTest(file=path):
                self.assertEqual(written[path], HEADER + bytes.fromhex(record) + bytes(8))
        self.assertEqual(written, self.run_cli_feed_once())

    def test_proxy_of_the_settings_gets_both_requests_and_the_lists_are_stored(self):
        # A feed server that only the proxy can reach, and a host folder named in Chinese with
        # a space, as the users have it.
        origin = "http://zuraded-feed.invalid"
        routes = {server + path: body for server in (origin, origin + ":80")  # Wine names the port
                  for path, body in sample_lists().items()}
        proxy = harness.HttpServer(routes)
        self.addCleanup(proxy.close)
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER)
        self.make_daystat_folders(run_dir.path)
        run_dir.write_own_settings(feed_server_address="zuraded-feed.invalid", entry_pause_ms=0,
                                   proxy="127.0.0.1:%d" % proxy.port)
        log = self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000, run_dir=run_dir)

        asked = [p.split("?")[0].replace(".invalid:80/", ".invalid/") for p in proxy.requests]
        self.assertEqual(asked, [origin + BLOCK_PATH, origin + STOCK_PATH], log.text)
        self.assertTrue(all(line.startswith("GET http://") for line in proxy.request_lines), proxy.request_lines)
        self.assertEqual(self.server.requests, [])
        self.assertEqual(log.last("probe").values("tip"), [TIP], log.text)
        written = dat_files(run_dir.path)
        self.assertEqual(len(written), 30 + 50)
        for path, record in EXPECTED.items():
            with self.subTest(file=path):
                self.assertEqual(written[path], HEADER + bytes.fromhex(record) + bytes(8))

    def test_log_switched_on_gets_the_cycles_lines_and_without_it_no_file_is_written(self):
        # In the user's own folder, named in Chinese, under code page 936.
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER)
        server = "127.0.0.1:%d" % self.server.port
        lists = sample_lists()
        self.make_daystat_folders(run_dir.path)
        run_dir.write_own_settings(feed_server_address=server, entry_pause_ms=0, log_file="zuraded.log")
        quiet = self.new_run_dir()
        self.make_daystat_folders(quiet.path)
        quiet.write_own_settings(feed_server_address=server, entry_pause_ms=0)

        log = self.run_host("--probe", "4500", quit_after=5000, run_dir=run_dir)
        self.assertEqual(len(dat_files(run_dir.path)), 30 + 50, log.text)
        events = harness.log_events(run_dir.read("zuraded.log"))
        from_server = " from %s: " % server
        self.assertEqual(events, [
            "plug-in started: version %s, run directory %s, zuraded.ini found"
            % (harness.version(), run_dir.wine_path()),
            "host check passed: no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes",
            "cycle start",
            "download /ygetblockallddxpm.php%sHTTP 200, %s bytes, " % (from_server, format(len(lists[BLOCK_PATH]), ","))
            + events[3].rsplit(", ", 1)[1],
            "update time 2026-12-22 15:00:03: new",
            "store block list: 30 entries, 30 written, 0 skipped, 0 failed",
            "download /ygetnewallddxpm.php%sHTTP 200, %s bytes, " % (from_server, format(len(lists[STOCK_PATH]), ","))
            + events[6].rsplit(", ", 1)[1],
            "store stock list: 50 entries, 50 written, 0 skipped, 0 failed",
            "next fetch in 2 minutes",
        ])

        self.run_host("--probe", "4500", quit_after=5000, run_dir=quiet)
        self.assertEqual(len(dat_files(quiet.path)), 30 + 50)
        self.assertEqual([n for n in os.listdir(quiet.path) if n.startswith("zuraded.log")], [])


if __name__ == "__main__":
    unittest.main()
