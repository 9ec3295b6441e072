"""The plug-in's test variant inside testhost.exe under Wine, with failures made to happen
inside it: memory running out in the fetch cycle, in a request worker, in the start of a
cycle's thread, in a menu command and in the update command. Each failure stays where it
happened: the host goes on running, a failed cycle ends as a failed download and the feed
goes on with the next one. And a server that sends its body a few bytes at a time, for
ever: each cycle's worker stops once its exchange has given up on it, so that neither the
host's threads nor its connections pile up."""

import os
import select
import threading
import unittest

import harness
from harness import CMD_UPDATE, settings_bytes
from test_blocks import FIRST_ENTRIES, LISTS, block_lists, sample_bodies
from test_feed import BLOCK_PATH, EXPECTED, HEADER, MARKETS, STOCK_PATH, dat_files, sample_lists

HEARTBEAT_MS = 250
QUIT_FILE = "quit-now"


class CountingServer(harness.HttpServer):
    """The sample lists; once `enough` requests have arrived, the file that ends the host's run
    appears in run_dir."""

    def __init__(self, run_dir, enough):
        super().__init__(sample_lists())
        self.run_dir, self.enough = run_dir, enough
        self._watch = threading.Thread(target=self._wait_for_enough, daemon=True)
        self._done = threading.Event()
        self._watch.start()

    def _wait_for_enough(self):
        while not self._done.wait(0.05):
            if len(self.requests) >= self.enough:
                open(self.run_dir.file(QUIT_FILE), "w").close()
                return

    def close(self):
        self._done.set()
        self._watch.join(timeout=5)
        super().close()


class TricklingServer(harness.LoopbackTcpServer):
    """A money-flow data server whose block list never ends: after headers that announce
    100 MiB it sends `piece` bytes every `pace_s` seconds (600 every tenth of a second) until
    the client closes the connection (or the server stops). For each connection the client
    closed it records how many requests had arrived by then; when the `enough`-th request
    arrives, the file that ends the host's run appears in run_dir."""

    join_timeout_s = 10

    def __init__(self, run_dir, enough, piece=600, pace_s=0.1):
        self.run_dir, self.enough = run_dir, enough
        self.piece, self.pace_s = piece, pace_s
        self.requests = 0
        self.closed_by_client = {}  # connection number -> requests arrived when it was closed
        self._lock = threading.Lock()
        super().__init__()

    def serve(self, conn):
        if self.read_request(conn) is None:
            return
        with self._lock:
            self.requests += 1
            number = self.requests
        if number == self.enough:
            open(self.run_dir.file(QUIT_FILE), "w").close()
        try:
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (100 << 20))
            while not self._stop.wait(self.pace_s):
                readable, _, _ = select.select([conn], [], [], 0)
                if readable and not conn.recv(4096):
                    raise ConnectionResetError
                conn.sendall(b"x" * self.piece)
        except OSError:
            with self._lock:
                self.closed_by_client[number] = self.requests


class ContainedFailures(harness.WineTestCase):
    test_variant = True

    def assert_host_ran_on(self, log):
        self.assertEqual(log.returncode, 0, log.text)
        self.assertTrue(log.all("quit"), "the host did not end its run:\n" + log.text)
        beats = [e.ms for e in log.all("heartbeat")]
        self.assertGreater(len(beats), 4, log.text)
        # The host's 250 ms timer: a stretch of several missed ticks would mean that its
        # thread was held up.
        gaps = [b - a for a, b in zip(beats, beats[1:])]
        self.assertLess(max(gaps), 6 * HEARTBEAT_MS, "longest gap between the host's ticks: %d ms" % max(gaps))

    def test_failed_cycles_end_as_failed_downloads_and_the_feed_goes_on(self):
        # In this order: the first tick's thread start fails (a retry a minute later); the
        # first cycle's worker fails (no answer); the second cycle fails as its block list
        # becomes a text; the third stores the block list and fails as the stock list becomes
        # a text (its update stamp goes back); the fourth stores both lists. The run ends when
        # the fifth cycle asks for its block list, after the fourth has ended.
        for market in MARKETS:
            os.makedirs(self.run_dir.file("data/%s/DAYSTAT" % market))
        server = CountingServer(self.run_dir, enough=7)
        self.addCleanup(server.close)
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port, entry_pause_ms=0)
        faults = "cycle_thread_start=1,body_piece=1,list_text=2,list_text=4"
        log = self.run_host("--heartbeat", HEARTBEAT_MS, "--quit-on-file", QUIT_FILE,
                            quit_after=60000, env={"ZURADED_FAULTS": faults})

        self.assert_host_ran_on(log)
        self.assertTrue(log.all("quit-file"), log.text)
        paths = [p.split("?")[0] for p in server.requests]
        self.assertEqual(paths[:7], [BLOCK_PATH] * 3 + [STOCK_PATH, BLOCK_PATH, STOCK_PATH, BLOCK_PATH], log.text)
        written = dat_files(self.run_dir.path)
        self.assertEqual(len(written), 30 + 50)
        for path, record in EXPECTED.items():
            with self.subTest(file=path):
                self.assertEqual(written[path], HEADER + bytes.fromhex(record) + bytes(8))

    def test_failed_menu_commands_leave_the_host_running(self):
        # The first update command fails as it starts; in the second the rating list fails as
        # it becomes a text, and fails alone: the other four lists are written.
        os.makedirs(self.run_dir.file("userdata/SelfData"))
        self.run_dir.write("点播配置.ini", settings_bytes("0"))  # the feed stays off
        for name in LISTS:
            self.run_dir.write("userdata/SelfData/%s.str" % name, b"old " + harness.gbk(name))
        server = harness.HttpServer(sample_bodies())
        self.addCleanup(server.close)
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % harness.closed_port(),
                                        catalogue_server_address="127.0.0.1:%d" % server.port)
        log = self.run_host("--heartbeat", HEARTBEAT_MS,
                            "--command", "%d@500" % CMD_UPDATE, "--command", "%d@1000" % CMD_UPDATE,
                            "--probe", "2500", quit_after=3000,
                            env={"ZURADED_FAULTS": "menu_command=1,catalogue_text=2"})

        self.assert_host_ran_on(log)
        self.assertEqual(len(server.requests), 3, log.text)  # the catalogue and both lists
        self.assertEqual(log.last("probe").values("balloon"), ["更新Marvane自定义数据完成！"], log.text)
        written = block_lists(self.run_dir)
        for name in LISTS[:3] + LISTS[4:]:
            with self.subTest(list=name):
                self.assertEqual(written[name][:256], FIRST_ENTRIES[name])
        self.assertEqual(written["评级"], b"old " + harness.gbk("评级"))
        self.assertEqual(self.run_dir.read("点播配置.ini"), settings_bytes("0"))


class AbandonedWorkers(harness.WineTestCase):
    test_variant = True
    CYCLES = 8

    def run_against(self, server):
        for market in MARKETS:
            os.makedirs(self.run_dir.file("data/%s/DAYSTAT" % market))
        self.addCleanup(server.close)
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port, entry_pause_ms=0)
        log = self.run_host("--heartbeat", HEARTBEAT_MS, "--stats", 500, "--quit-on-file", QUIT_FILE,
                            quit_after=120000, env={"ZURADED_EXCHANGE_TIMEOUT_S": "1"})
        self.assertTrue(log.all("quit-file"), log.text)
        self.assertGreaterEqual(server.requests, self.CYCLES)
        return log

    def assert_nothing_piles_up(self, log, server, lag=2):
        # Each cycle's worker closed its connection while the host ran, up to `lag` cycles
        # after its own: every one but the last `lag` before the last request had arrived.
        closed_in_time = sorted(n for n, seen in server.closed_by_client.items() if seen < self.CYCLES)
        self.assertEqual(closed_in_time[:self.CYCLES - lag], list(range(1, self.CYCLES - lag + 1)),
                         "connections closed by the host: %r" % server.closed_by_client)
        stats = log.all("stats")
        self.assertGreater(len(stats), 6, log.text)
        threads = [e.int("threads") for e in stats]
        handles = [e.int("handles") for e in stats]
        # Between cycles the host has its own threads; a cycle adds its thread and its worker,
        # and the worker of the cycle before may still be on its way out (with their handles).
        # Workers that went on reading would add one thread and a few handles every cycle.
        self.assertLessEqual(max(threads) - min(threads), 4, "threads: %r" % threads)
        self.assertLessEqual(max(handles) - min(handles), 16, "handles: %r" % handles)

    def test_workers_given_up_on_stop_and_threads_stay_flat(self):
        server = TricklingServer(self.run_dir, enough=self.CYCLES)
        self.assert_nothing_piles_up(self.run_against(server), server)

    def test_workers_given_up_on_a_byte_every_two_seconds_stop_too(self):
        # A read waits for what has come, not for a buffer's worth: a worker given up on ends at
        # the next byte (two cycles later at most), though 512 of them would take a quarter of
        # an hour.
        server = TricklingServer(self.run_dir, enough=self.CYCLES, piece=1, pace_s=2.0)
        self.assert_nothing_piles_up(self.run_against(server), server, lag=3)

if __name__ == "__main__":
    unittest.main()
