"""The real plug-in inside testhost.exe under Wine against a money-flow data server that
fails in one way or another on the first block list it is asked for: no answer, a reset or
a close in the middle of the body, an error status, headers far too long, a body of 100 MiB.
Each time the host's own timer keeps ticking (its message loop runs), no record comes from a
failed download (a body cut short of its length is one), and the next cycle, started by
switching the feed off and on, stores the lists in full."""

import os
import socket
import struct
import threading
import time
import unittest

import harness
from test_feed import BLOCK_PATH, HEADER, EXPECTED, MARKETS, STOCK_PATH, dat_files, sample_lists

EMPTY_TIP = "FZQ处理器-更新时间【】"
HEARTBEAT_MS = 250
MiB = 1 << 20


class FaultServer(harness.LoopbackTcpServer):
    """A loopback server whose first answer for the block list is the fault `mode`; every
    later request, and every stock list request, gets the sample lists. When the second
    block list request arrives (the next cycle), it first takes a copy of the DAT files that
    the failed cycle left (left_by_fault)."""

    join_timeout_s = 10

    def __init__(self, mode, run_dir, hold_s=3.0):
        self.mode, self.run_dir, self.hold_s = mode, run_dir, hold_s
        self.lists = sample_lists()
        self.block_requests = 0
        self.left_by_fault = None
        self.fault_ended = None  # time.monotonic() when the fault's connection closed
        self._lock = threading.Lock()
        super().__init__()

    def serve(self, conn):
        request = self.read_request(conn)
        if request is None:
            return
        path = self.path_of(request)
        body = self.lists.get(path, b"not found")
        if path == BLOCK_PATH:
            with self._lock:
                self.block_requests += 1
                first = self.block_requests == 1
                if not first and self.left_by_fault is None:
                    self.left_by_fault = dat_files(self.run_dir)
            if first:
                try:
                    getattr(self, "_" + self.mode)(conn, body)
                except OSError:
                    pass  # the client gave up
                self.fault_ended = time.monotonic()
                return
        self._answer(conn, b"200 OK", body)

    @staticmethod
    def _answer(conn, status, body, extra=b""):
        try:
            conn.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Length: %d\r\nConnection: close\r\n" % len(body) +
                         extra + b"\r\n" + body)
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    # ---- the fault modes ----

    def _no_answer(self, conn, body):
        self.hold(conn, self.hold_s)

    def _reset_mid_body(self, conn, body):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body[:len(body) // 2])
        time.sleep(0.2)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))  # RST on close

    def _close_mid_body(self, conn, body):
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body[:len(body) // 2])
        conn.shutdown(socket.SHUT_WR)

    def _status_500(self, conn, body):
        self._answer(conn, b"500 Internal Server Error", b"<html><body>Internal Server Error</body></html>")

    def _huge_headers(self, conn, body):
        padding = b"".join(b"X-Padding-%03d: %s\r\n" % (i, b"p" * 1000) for i in range(64))  # 64 KiB
        self._answer(conn, b"200 OK", body, padding)

    def _huge_body(self, conn, body):
        # The list first, so that a client that took a cut-off body would have records to store.
        total = 100 * MiB
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % total + body)
        filler = b" " * MiB
        sent = len(body)
        while sent < total and not self._stop.is_set():
            n = min(len(filler), total - sent)
            conn.sendall(filler[:n])
            sent += n
        conn.shutdown(socket.SHUT_WR)


class FeedFaults(harness.WineTestCase):
    def run_fault(self, mode, hold_s=3.0):
        """Runs the host against the fault; once the failed cycle has ended (it has set the next
        period), the feed is switched off and on to start the next cycle, and the run ends when
        that one has ended. Gives the host's log and the server."""
        for market in MARKETS:
            os.makedirs(self.run_dir.file("data/%s/DAYSTAT" % market))
        server = FaultServer(mode, self.run_dir.path, hold_s)
        self.addCleanup(server.close)
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port, entry_pause_ms=0)
        feed = harness.CMD_FEED
        log = self.run_host("--heartbeat", HEARTBEAT_MS,
                            "--probe", "dll-handled period#1",
                            "--command", "%d@dll-handled period#1" % feed,
                            "--command", "%d@dll-handled command id=%d+300" % (feed, feed),
                            "--probe", "dll-handled period#2",
                            quit_on="probe#2", quit_after=120000)
        return log, server

    def assert_message_loop_ran(self, log, while_failing=False):
        """The host's own timer kept ticking after the fault and, for a fault that holds the
        cycle up for seconds, while the failed cycle ran: its thread was never held up for
        good. How evenly it ticks is measured in the soak (scripts/soak), not here, where a
        loaded machine would break a bound."""
        first, last = log.probes()[0], log.probes()[-1]
        self.assertGreater(last.int("heartbeats"), first.int("heartbeats"), log.text)
        if while_failing:
            began = [e for e in log.all("dll-timer") if e.int("id") == 1][0].ms  # it started the failed cycle
            ended = log.starting("dll-handled period")[0].ms
            beats = [e.ms for e in log.all("heartbeat") if began < e.ms < ended]
            self.assertTrue(beats, "no tick of the host's timer in the %d ms of the failed cycle" % (ended - began))

    def assert_next_cycle_stores_everything(self, log, server):
        self.assertEqual(server.block_requests, 2, log.text)
        written = dat_files(self.run_dir.path)
        self.assertEqual(len(written), 30 + 50)
        for path, record in EXPECTED.items():
            with self.subTest(file=path):
                self.assertEqual(written[path], HEADER + bytes.fromhex(record) + bytes(8))
        self.assertEqual(log.last("probe").values("tip"), ["FZQ处理器-更新时间【2026-12-22 15:00:03】"], log.text)
        return written

    def check_failed_download(self, mode, while_failing=False, **kw):
        log, server = self.run_fault(mode, **kw)
        self.assert_message_loop_ran(log, while_failing)
        self.assertEqual(server.left_by_fault, {}, "records from a failed download")
        self.assertEqual(log.first("probe").values("tip"), [EMPTY_TIP], log.text)
        self.assert_next_cycle_stores_everything(log, server)

    def test_no_answer(self):
        self.check_failed_download("no_answer", while_failing=True, hold_s=3.0)

    def test_error_status(self):
        self.check_failed_download("status_500")

    def test_body_of_100_mib(self):
        log, server = self.run_fault("huge_body")
        self.assertIsNotNone(server.fault_ended, "the host still read the 100 MiB body when the test ended")
        self.assert_message_loop_ran(log, while_failing=True)
        self.assertEqual(server.left_by_fault, {}, "records from a body over the limit")
        self.assertEqual(log.first("probe").values("tip"), [EMPTY_TIP], log.text)
        self.assert_next_cycle_stores_everything(log, server)

    def test_reset_in_the_middle_of_the_body(self):
        # A body short of its Content-Length is a failed download: nothing of it is stored,
        # and the next cycle takes the whole list as new.
        self.check_failed_download("reset_mid_body")

    def test_closed_in_the_middle_of_the_body(self):
        self.check_failed_download("close_mid_body")

    def test_headers_far_too_long(self):
        # The body comes with headers of 64 KiB: the headers are not used, the body is.
        log, server = self.run_fault("huge_headers")
        self.assert_message_loop_ran(log)
        written = self.assert_next_cycle_stores_everything(log, server)
        for path, data in server.left_by_fault.items():
            with self.subTest(file=path):
                self.assertEqual(data, written[path])


if __name__ == "__main__":
    unittest.main()
