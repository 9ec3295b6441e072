"""The block catalogue update of the real plug-in inside testhost.exe under Wine: the hidden
update command rewrites the five block list files from the sample catalogue server, under
their GBK names (UTF-8 on the Linux side), byte for byte as `zuraded blocks` does. A server
that sends the catalogue slowly holds the update no longer than the download's deadline, and
the host's own timer and commands go on meanwhile."""

import os
import select
import socket
import subprocess
import time
import unittest

import harness
from harness import CMD_UPDATE, settings_bytes

SAMPLES = os.path.join(harness.SOURCE_DIR, "tests", "data", "catalogue")
PATHS = ("/platform/download/ABK/full.ABK", "/platform/fyb/ychpj/jgpjhz.xml", "/platform/fyb/zqsc/zttz.xml")
LISTS = ("行业", "概念", "地域", "评级", "主题")
DONE_BALLOON = "更新Marvane自定义数据完成！"


def entry(code, name):
    """One entry as the host reads it: the code, four zero bytes, the GBK name padded to 244."""
    field = harness.gbk(name)
    return code.encode() + bytes(4) + field + bytes(244 - len(field))


# The first entry of each file, worked out from the sample tables by hand.
FIRST_ENTRIES = {
    "行业": entry("SH600000", "银行"),
    "概念": entry("SH600000", "上证50,沪深300,融资融券,沪股通,"),
    "地域": entry("SH600000", "上海"),
    "评级": entry("SH600000", "增持"),
    "主题": entry("SH600000", "金融改革"),
}


def sample_bodies():
    """{path: bytes} of the sample catalogue and lists, as the sample server answers them."""
    return {path: open(os.path.join(SAMPLES, *path[1:].split("/")), "rb").read() for path in PATHS}


def block_lists(run_dir):
    """{list name: bytes} of the block list files present in run_dir/userdata/SelfData."""
    folder = run_dir.file("userdata/SelfData")
    return {name: run_dir.read("userdata/SelfData/%s.str" % name)
            for name in LISTS if os.path.exists(os.path.join(folder, name + ".str"))}


class BlockCatalogueUpdate(harness.WineTestCase):
    def setUp(self):
        super().setUp()
        self.server = harness.HttpServer(sample_bodies())
        self.addCleanup(self.server.close)
        self.address = "127.0.0.1:%d" % self.server.port

    def prepare(self, run_dir):
        os.makedirs(run_dir.file("userdata/SelfData"), exist_ok=True)
        # The feed stays off, so that only the update reaches a server.
        run_dir.write("点播配置.ini", settings_bytes("0"))
        run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % harness.closed_port(),
                                   catalogue_server_address=self.address)

    def run_cli_blocks(self):
        """`zuraded blocks` (the Win32 build, under Wine) into a run directory of its own; gives
        that directory's block list files."""
        cli_dir = self.new_run_dir(browser_module_size=None)
        os.makedirs(cli_dir.file("userdata/SelfData"))
        env = harness.wine_env()
        harness.ensure_wine_server(env)
        cli = os.path.join(harness.BUILD_DIR, "zuraded.exe")
        wine_dir = "Z:" + cli_dir.path.replace("/", "\\")
        done = subprocess.run(["wine", cli, "blocks", "--run-dir", wine_dir, "--server", self.address, "--lang", "en"],
                              env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        output = done.stdout.decode("utf-8", "replace")
        self.assertEqual(done.returncode, 0, output)
        for name in LISTS:
            self.assertIn("%s.str: written, 45 entries" % name, output)
        return block_lists(cli_dir)

    def test_update_command_writes_the_five_files_as_the_command_line_tool_does(self):
        self.prepare(self.run_dir)
        old_theme = b"old theme list"
        self.run_dir.write("userdata/SelfData/主题.str", old_theme)
        log = self.run_host("--command", "%d@500" % CMD_UPDATE, "--probe", "dll-handled command id=%d" % CMD_UPDATE,
                            quit_on="probe", quit_after=30000)

        self.assertEqual(self.server.request_lines, ["GET %s HTTP/1.0" % p for p in PATHS], log.text)
        self.assertEqual(log.last("probe").values("balloon"), [DONE_BALLOON], log.text)
        written = block_lists(self.run_dir)
        self.assertEqual(sorted(written), sorted(LISTS))
        for name in LISTS:
            with self.subTest(list=name):
                self.assertEqual(len(written[name]), 45 * 256)
                self.assertEqual(written[name][:256], FIRST_ENTRIES[name])
        # No temporary file is left beside the lists.
        self.assertEqual(sorted(os.listdir(self.run_dir.file("userdata/SelfData"))),
                         sorted(name + ".str" for name in LISTS))
        self.assertEqual(written, self.run_cli_blocks())

    def test_update_without_the_selfdata_folder_writes_nothing(self):
        self.prepare(self.run_dir)
        os.rmdir(self.run_dir.file("userdata/SelfData"))
        log = self.run_host("--command", "%d@500" % CMD_UPDATE, "--probe", "dll-handled command id=%d" % CMD_UPDATE,
                            quit_on="probe", quit_after=30000)

        self.assertEqual(len(self.server.requests), 3, log.text)
        self.assertEqual(log.last("probe").values("balloon"), [DONE_BALLOON], log.text)
        self.assertEqual(os.listdir(self.run_dir.file("userdata")), [])


class CuttingCatalogueServer(harness.LoopbackTcpServer):
    """A catalogue server that announces each sample file whole, sends the first half of the
    one at `cut_path` and closes; the others come whole."""

    def __init__(self, cut_path):
        self.cut_path, self.bodies = cut_path, sample_bodies()
        super().__init__()

    def serve(self, conn):
        request = self.read_request(conn)
        if request is None:
            return
        path = self.path_of(request)
        body = self.bodies.get(path, b"")
        sent = body[:len(body) // 2] if path == self.cut_path else body
        try:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + sent)
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class CutCatalogue(harness.WineTestCase):
    """A download cut short of its Content-Length, in a folder named in Chinese: the update
    command and zuraded.exe keep every file a cut catalogue would have written (and a cut
    rating list its file), and the log and the tool say which download was cut and how much
    of it came."""

    def run_update(self, cut_path):
        server = CuttingCatalogueServer(cut_path)
        self.addCleanup(server.close)
        run_dir = self.new_run_dir(folder=harness.CHINESE_FOLDER)
        os.makedirs(run_dir.file("userdata/SelfData"))
        for name in LISTS:
            run_dir.write("userdata/SelfData/%s.str" % name, b"old " + harness.gbk(name))
        run_dir.write("点播配置.ini", settings_bytes("0"))  # the feed stays off
        run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % harness.closed_port(),
                                   catalogue_server_address="127.0.0.1:%d" % server.port, log_file="zuraded.log")
        log = self.run_host("--command", "%d@500" % CMD_UPDATE, "--probe", "dll-handled command id=%d" % CMD_UPDATE,
                            run_dir=run_dir, quit_on="probe", quit_after=30000)
        self.assertEqual(log.last("probe").values("balloon"), [DONE_BALLOON], log.text)
        events = harness.log_events(run_dir.read("zuraded.log"))
        # The tool in English (--lang en) and in the prefix's Chinese.
        runs = {}
        for english in (True, False):
            code, out, err = harness.run_tool(["blocks", "--run-dir", run_dir.wine_path()], run_dir.path,
                                              run_dir.path, harness.wine_env(), english=english)
            runs[english] = (code, (out.decode("utf-8", "replace") + err.decode("utf-8", "replace")).replace("\r\n", "\n"))
        return run_dir, events, runs

    def check(self, cut_path, what, what_zh, kept):
        whole = len(sample_bodies()[cut_path])
        half, whole = format(whole // 2, ","), format(whole, ",")
        reason = "the %s did not come whole (the body was cut short: received %s of %s bytes); the old file is " \
                 "kept" % (what, half, whole)
        reason_zh = "%s没有下载完整（数据没有收全：应有 %s 字节，只收到 %s 字节）；原来的文件保留不变" % (what_zh, whole, half)
        run_dir, events, runs = self.run_update(cut_path)
        for english, (code, output) in runs.items():
            self.assertEqual(code, 1, output)
        for name in LISTS:
            with self.subTest(list=name):
                if name in kept:
                    self.assertEqual(run_dir.read("userdata/SelfData/%s.str" % name), b"old " + harness.gbk(name))
                    self.assertIn("update %s.str: not written: %s" % (name, reason), events)
                    self.assertIn("%s.str: not written: %s\n" % (name, reason), runs[True][1])
                    self.assertIn("%s.str：没有写入：%s\n" % (name, reason_zh), runs[False][1])
                else:
                    self.assertEqual(len(run_dir.read("userdata/SelfData/%s.str" % name)), 45 * 256)

    def test_cut_catalogue_keeps_every_file(self):
        self.check(PATHS[0], "catalogue", "板块目录", LISTS)

    def test_cut_rating_list_keeps_its_file(self):
        self.check(PATHS[1], "rating list", "评级列表", ("评级",))


class SlowCatalogueServer(harness.LoopbackTcpServer):
    """A catalogue server that announces a catalogue of 2 MB and sends it at 10 KB a second
    (it would take more than three minutes), until the client closes the connection or the
    server stops. Records the time.monotonic() at which each request arrived (requests) and
    at which the client closed (closed)."""

    def __init__(self):
        self.requests, self.closed = [], []
        super().__init__()

    def serve(self, conn):
        if self.read_request(conn) is None:
            return
        self.requests.append(time.monotonic())
        size = 2 * 1000 * 1000
        try:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
            while size > 0 and not self._stop.wait(0.1):
                readable, _, _ = select.select([conn], [], [], 0)
                if readable and not conn.recv(4096):
                    raise ConnectionResetError
                conn.sendall(b"x" * 1000)
                size -= 1000
        except OSError:
            self.closed.append(time.monotonic())


class SlowCatalogue(harness.WineTestCase):
    """The shipped plug-in with its own deadline of 90 seconds: this test takes that long."""

    HEARTBEAT_MS = 250

    def test_update_gives_up_at_the_deadline_while_the_host_goes_on(self):
        server = SlowCatalogueServer()
        self.addCleanup(server.close)
        os.makedirs(self.run_dir.file("userdata/SelfData"))
        self.run_dir.write("点播配置.ini", settings_bytes("0"))  # the feed stays off
        self.run_dir.write("userdata/SelfData/行业.str", b"old list")
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % harness.closed_port(),
                                        catalogue_server_address="127.0.0.1:%d" % server.port)
        started = time.monotonic()
        log = self.run_host("--heartbeat", self.HEARTBEAT_MS,
                            "--command", "%d@500" % CMD_UPDATE,
                            "--probe", "dll-handled command id=%d+200" % CMD_UPDATE,
                            "--exit-command", "dll-handled command id=%d+500" % CMD_UPDATE,
                            quit_on="dll-handled command id=%d" % harness.CMD_EXIT, quit_after=150000)

        # The update ended at the deadline, far before the server would have sent it all.
        updated = log.starting("dll-handled command id=%d" % CMD_UPDATE)
        self.assertEqual(len(updated), 1, log.text)
        self.assertGreater(updated[0].ms, 500 + 85000, log.text)
        self.assertLess(updated[0].ms, 500 + 100000, log.text)
        # The exit command that came after it was handled, and the host ended its run itself.
        self.assertTrue(log.starting("dll-handled command id=%d" % harness.CMD_EXIT), log.text)
        self.assertEqual(log.returncode, 0, log.text)
        self.assertTrue(log.all("quit"), log.text)
        # The host's own timer ticked all along, the download included.
        beats = [e.ms for e in log.all("heartbeat")]
        gaps = [b - a for a, b in zip(beats, beats[1:])]
        self.assertGreater(len([b for b in beats if 500 < b < updated[0].ms]), 100, log.text)
        self.assertLess(max(gaps), 8 * self.HEARTBEAT_MS, "longest gap between the host's ticks: %d ms" % max(gaps))
        # The failed update still ends with its balloon; nothing else was asked for, nothing
        # was written, and the abandoned download let go of the connection soon after.
        self.assertEqual(log.last("probe").values("balloon"), [DONE_BALLOON], log.text)
        self.assertEqual(len(server.requests), 1, log.text)
        self.assertEqual(self.run_dir.read("userdata/SelfData/行业.str"), b"old list")
        self.assertEqual(os.listdir(self.run_dir.file("userdata/SelfData")), ["行业.str"])
        deadline_passed = server.requests[0] + 90
        self.assertTrue(server.closed and server.closed[0] < deadline_passed + 10,
                        "the client closed at %s s after its request" %
                        [round(c - server.requests[0], 1) for c in server.closed])
        self.assertLess(time.monotonic() - started, 140)


if __name__ == "__main__":
    unittest.main()
